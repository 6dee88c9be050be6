#include "ui/popover/StylizedRouteLinePresenter.h"

#include "ui/kit/Palette.h"
#include "ui/parts/RouteMood.h"

#include <algorithm>

namespace tolvane {

namespace StylizedRouteLine {

TrafficMood segmentMood(const CongestionSegment &segment)
{
    return congestionMood(segment);
}

bool isInformative(const CongestionSegment &segment)
{
    return segment.numeric.has_value() || segment.level != CongestionLevel::unknown;
}

QColor moodColor(TrafficMood mood, ColorScheme scheme)
{
    return routeColor(mood).resolved(scheme);
}

QList<BarSlice> barSlices(const QList<QColor> &colors, const QRectF &rect)
{
    if (colors.isEmpty()) {
        return {};
    }
    if (colors.size() == 1) {
        return {BarSlice{rect, colors.front(), colors.front()}};
    }
    const qsizetype count = colors.size();
    const double width = rect.width() / double(count);
    QList<BarSlice> slices;
    slices.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QColor &from = colors.at(i);
        const QColor &to = i + 1 < count ? colors.at(i + 1) : from;
        slices.append(
            {QRectF(rect.left() + double(i) * width, rect.top(), width + 0.5, rect.height()), from, to});
    }
    return slices;
}

} // namespace StylizedRouteLine

StylizedRouteLineModel presentStylizedRouteLine(const Route &route, bool isFastest, TrafficMood mood,
                                                ColorScheme scheme)
{
    using namespace StylizedRouteLine;
    StylizedRouteLineModel model;
    model.dotDiameter = isFastest ? 10 : 7;
    model.lineThickness = isFastest ? 3 : 2;
    model.glow = isFastest;
    model.originShadowOpacity = isFastest ? 0.4 : 0;
    model.destinationShadowOpacity = isFastest ? 0.3 : 0;
    model.shadowRadius = isFastest ? 4 : 0;
    model.viewOpacity = isFastest ? 1.0 : 0.5;
    model.revealDelayMs = isFastest ? 0 : 150;
    model.showsIncidentDiamond = !route.advisoryNotices.isEmpty();

    const QColor moodTint = moodColor(mood, scheme);
    const QList<CongestionSegment> segments = route.segmentCongestion.value_or(QList<CongestionSegment>{});
    QColor origin = moodTint;
    QColor destination = moodTint;
    if (!segments.isEmpty()) {
        const auto first = std::find_if(segments.cbegin(), segments.cend(), isInformative);
        const auto last = std::find_if(segments.crbegin(), segments.crend(), isInformative);
        origin = moodColor(first == segments.cend() ? TrafficMood::unknown : segmentMood(*first), scheme);
        destination = moodColor(last == segments.crend() ? TrafficMood::unknown : segmentMood(*last), scheme);
    }
    const double dotOpacity = isFastest ? 1.0 : 0.5;
    model.originDotColor = AdaptiveColor::withAlpha(origin, dotOpacity);
    model.destinationDotColor = AdaptiveColor::withAlpha(destination, dotOpacity);

    if (segments.size() >= 2) {
        for (const CongestionSegment &segment : segments) {
            model.barColors.append(moodColor(segmentMood(segment), scheme));
        }
    } else {
        model.barColors = {moodTint};
    }
    return model;
}

} // namespace tolvane
