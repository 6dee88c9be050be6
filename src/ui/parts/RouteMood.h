#pragma once

#include "model/Route.h"
#include "model/TrafficMood.h"

namespace tolvane {

class SettingsStore;

// The stored mood tuning, as the rows judge each route against its own free-flow time.
struct MoodThresholds {
    double yellowRatio = 1.2;
    double redRatio = 1.5;
    double minimumDelayMinutes = 5;
    static MoodThresholds from(const SettingsStore &settings);
};

// A route's mood against its own free-flow time (not the stored baseline): unknown without a
// free-flow time, clear while the delay stays under the minimum, then by ratio, strictly.
TrafficMood moodForRoute(const Route &route, const MoodThresholds &thresholds);

} // namespace tolvane
