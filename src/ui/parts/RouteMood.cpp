#include "ui/parts/RouteMood.h"

#include "settings/SettingsStore.h"

namespace tolvane {

MoodThresholds MoodThresholds::from(const SettingsStore &settings)
{
    return {settings.moodYellowRatio(), settings.moodRedRatio(), settings.moodMinimumDelayMinutes()};
}

TrafficMood moodForRoute(const Route &route, const MoodThresholds &thresholds)
{
    const double travel = route.travelTime;
    const double freeFlow = route.normalTravelTime;
    if (!(freeFlow > 0)) {
        return TrafficMood::unknown;
    }
    if (travel - freeFlow < thresholds.minimumDelayMinutes * 60) {
        return TrafficMood::clear;
    }
    const double ratio = travel / freeFlow;
    if (ratio < thresholds.yellowRatio) {
        return TrafficMood::clear;
    }
    return ratio < thresholds.redRatio ? TrafficMood::moderate : TrafficMood::heavy;
}

} // namespace tolvane
