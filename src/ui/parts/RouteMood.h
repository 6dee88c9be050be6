#pragma once

#include "model/CongestionSegment.h"
#include "model/Route.h"
#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"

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

// A congestion stretch's mood: its number when it has one (under 40 clear, under 60 moderate, else
// heavy), else its level; unknown without either.
TrafficMood congestionMood(const CongestionSegment &segment);

// The one colour of a route wherever it is drawn (the maps, the popover's line, the exported
// pictures): the mood's mark colour, the hue of the route card's time. A stretch with congestion
// data takes its own mood's colour, a route without any takes the mood its card shows.
AdaptiveColor routeColor(TrafficMood mood);
AdaptiveColor routeColor(const CongestionSegment &segment);

} // namespace tolvane
