#pragma once

#include "model/BaselineOrigin.h"
#include "model/CommuteDirection.h"
#include "model/TrafficMood.h"

#include <QString>

namespace tolvane {

// The engine's record of one mood decision: its inputs and its outcome. Times in seconds.
struct MoodExplanation {
    CommuteDirection direction = CommuteDirection::toWork;
    double currentTime = 0;
    double baselineTime = 0;
    BaselineOrigin baselineOrigin = BaselineOrigin::providerFallback;
    double yellowRatio = 0;
    double redRatio = 0;
    double minimumDelay = 0;
    TrafficMood mood = TrafficMood::unknown;

    // One line for the mood badge's help text, such as "Moderate — 32 min vs 25 min baseline
    // (auto-calibrated) = 1.28×, +7 min. Yellow needs ≥1.20× and +5 min; red needs ≥1.50×."
    // Independent of the user's locale.
    QString summary() const;

    friend bool operator==(const MoodExplanation &, const MoodExplanation &) = default;
};

// The mood of a drive of `currentTime` against `baselineTime` (seconds): unknown without a positive
// baseline; clear while less than `minimumDelay` seconds are lost or the ratio is under
// `yellowRatio`; moderate under `redRatio`; heavy from there on. A ratio equal to a threshold
// already counts as that threshold's mood.
TrafficMood evaluateMood(double currentTime, double baselineTime, double yellowRatio, double redRatio,
                         double minimumDelay);

} // namespace tolvane
