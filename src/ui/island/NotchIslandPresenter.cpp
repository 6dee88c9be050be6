#include "ui/island/NotchIslandPresenter.h"

#include "model/DurationFormat.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace tolvane {

namespace M = NotchIslandMetrics;
namespace T = NotchIslandText;

NotchIslandLook presentNotchIsland(const NotchIslandInputs &inputs)
{
    NotchIslandLook look;
    look.failing = inputs.consecutiveFailures >= M::kFailingAfter;
    const QColor accent = Palette::moodAccent(inputs.mood);

    look.dotColor = look.failing ? Palette::white(0.3) : accent;
    look.dotOpacity = inputs.mood == TrafficMood::unknown ? 0.4 : 1.0;
    look.dotGlowColor = look.failing ? Palette::transparent() : AdaptiveColor::withAlpha(accent, 0.6);
    // A failing island dims its times, but no fainter than the faintest text that still reads.
    look.glanceDriveTimeColor = Palette::white(look.failing ? Palette::kFaintestDarkText : 1.0);
    look.glanceArriveByColor = Palette::white(0.5);
    if (inputs.metrics.hasNotch)
        look.housingSpacer = inputs.metrics.notchRect.width();

    look.directionSymbol = inputs.direction == CommuteDirection::toHome ? T::kHomeSymbol : T::kWorkSymbol;
    look.staleBadge = look.failing;
    look.peekArriveByColor = Palette::white(look.failing ? Palette::kFaintestDarkText : 0.85);

    if (const auto &route = inputs.fastestRoute) {
        const int minutes = DurationFormat::roundedMinutes(route->travelTime);
        look.glanceDriveTime = DurationFormat::compact(minutes);
        look.peekMinutes = QString::number(minutes);
        look.delayMinutes = DurationFormat::roundedMinutes(route->travelTime - inputs.baselineSeconds);
        const QTime arrival = inputs.now.addMSecs(qint64(route->travelTime * 1000.0)).toLocalTime().time();
        look.glanceArriveBy = DurationFormat::clock(arrival.hour(), arrival.minute());
        look.peekArriveBy = look.glanceArriveBy;
    } else {
        look.glanceDriveTime = T::kNoValue;
        look.peekMinutes = T::kNoValue;
        look.glanceArriveBy = T::kNoGlanceTime;
        look.peekArriveBy = T::kNoPeekTime;
    }

    look.topCornerRadius = inputs.metrics.hasNotch ? 0 : M::kCornerRadius;
    look.bottomCornerRadius = M::kCornerRadius;
    look.glowColor = AdaptiveColor::withAlpha(accent, 0.16);
    if (!look.failing) {
        switch (inputs.state) {
        case NotchState::glance:
            look.glowOpacity = 0;
            break;
        case NotchState::peek:
            look.glowOpacity = 0.7;
            break;
        case NotchState::expanded:
            look.glowOpacity = 0.55;
            break;
        }
    }
    if (inputs.state != NotchState::glance) {
        look.shadowOpacity = M::kShadowOpacity;
        look.shadowRadius = M::kShadowRadius;
        look.shadowOffsetY = M::kShadowOffsetY;
    }
    return look;
}

Animation notchAnimation(NotchState state, bool reduceMotion)
{
    if (reduceMotion)
        return Animation::easeInOut(0.22);
    if (state == NotchState::glance)
        return Animation::spring(0.26, 0.9);
    return Animation::spring(0.42, 0.82);
}

Animation notchMoodFade()
{
    return Animation::easeInOut(0.5);
}

NotchIslandFrame notchIslandFrame(const NotchIslandLook &look, const QSizeF &size)
{
    return {size,
            look.topCornerRadius,
            look.bottomCornerRadius,
            look.shadowOpacity,
            look.shadowRadius,
            look.shadowOffsetY,
            look.glowOpacity};
}

NotchIslandFrame interpolateNotchIslandFrame(const NotchIslandFrame &from, const NotchIslandFrame &to,
                                             double progress)
{
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    // A spring's overshoot would make a radius or an opacity leave its range.
    const auto bounded = [&mix](double a, double b) {
        return std::clamp(mix(a, b), std::min(a, b), std::max(a, b));
    };
    return {QSizeF(std::max(mix(from.size.width(), to.size.width()), 0.0),
                   std::max(mix(from.size.height(), to.size.height()), 0.0)),
            bounded(from.topCornerRadius, to.topCornerRadius),
            bounded(from.bottomCornerRadius, to.bottomCornerRadius),
            bounded(from.shadowOpacity, to.shadowOpacity),
            bounded(from.shadowRadius, to.shadowRadius),
            bounded(from.shadowOffsetY, to.shadowOffsetY),
            bounded(from.glowOpacity, to.glowOpacity)};
}

QSizeF notchIslandExtent(const QSizeF &from, const QSizeF &to, const Animation &animation)
{
    // The furthest the curve goes; a spring that never passes its target gives 1.
    constexpr int samples = 240;
    double peak = 1;
    for (int step = 1; step < samples; ++step)
        peak = std::max(peak, animation.progress(double(step) / samples));
    const auto reach = [peak](double a, double b) { return std::max({a, b, a + (b - a) * peak}); };
    return {reach(from.width(), to.width()), reach(from.height(), to.height())};
}

} // namespace tolvane
