/*
 * Reduces a whole route or one congestion stretch to a TrafficMood, which routeColor() then maps
 * to a colour. Routes are judged by thresholds the caller passes in, stretches by limits fixed
 * here; no state is kept.
 */
#include "ui/parts/RouteMood.h"

#include "settings/SettingsStore.h"
#include "ui/kit/Palette.h"

namespace tolvane {

MoodThresholds MoodThresholds::from(const SettingsStore &settings)
{
    return {settings.moodYellowRatio(), settings.moodRedRatio(), settings.moodMinimumDelayMinutes()};
}

TrafficMood moodForRoute(const Route &route, const MoodThresholds &thresholds)
{
    const double travel = route.travelTime;
    const double freeFlow = route.normalTravelTime;
    // Written as a negation so that NaN is caught too, along with zero and negative times, before
    // the division below.
    if (!(freeFlow > 0)) {
        return TrafficMood::unknown;
    }
    // With the default thresholds, 10 minutes grown to 13 is clear despite a ratio of 1.3, as the
    // delay is only 3 minutes; 20 grown to 26 passes with 6 and is moderate.
    if (travel - freeFlow < thresholds.minimumDelayMinutes * 60) {
        return TrafficMood::clear;
    }
    const double ratio = travel / freeFlow;
    if (ratio < thresholds.yellowRatio) {
        return TrafficMood::clear;
    }
    return ratio < thresholds.redRatio ? TrafficMood::moderate : TrafficMood::heavy;
}

TrafficMood congestionMood(const CongestionSegment &segment)
{
    if (segment.numeric) {
        if (*segment.numeric < 40)
            return TrafficMood::clear;
        return *segment.numeric < 60 ? TrafficMood::moderate : TrafficMood::heavy;
    }
    switch (segment.level) {
    case CongestionLevel::low:
        return TrafficMood::clear;
    case CongestionLevel::moderate:
        return TrafficMood::moderate;
    case CongestionLevel::heavy:
    case CongestionLevel::severe:
        return TrafficMood::heavy;
    case CongestionLevel::unknown:
        break;
    }
    return TrafficMood::unknown;
}

AdaptiveColor routeColor(TrafficMood mood)
{
    return Palette::moodMark(mood);
}

AdaptiveColor routeColor(const CongestionSegment &segment)
{
    return routeColor(congestionMood(segment));
}

} // namespace tolvane
