#pragma once

#include "model/CommuteDirection.h"
#include "model/CommuteSample.h"
#include "model/CommuteWindow.h"
#include "model/IncidentSummary.h"
#include "model/RouteSummary.h"

#include <QList>

namespace tolvane {

// One commute window and what was measured in it.
struct CommuteWindowRecord {
    CommuteWindow window;
    CommuteDirection direction = CommuteDirection::toWork;
    double pollingInterval = 0;   // seconds, as in force when the record was opened
    QList<CommuteSample> samples; // oldest first, never capped
    QList<RouteSummary> alternates;
    QList<IncidentSummary> incidents;

    // Same slot, same exact start and end, same direction.
    bool matches(const CommuteWindow &other, CommuteDirection otherDirection) const;

    friend bool operator==(const CommuteWindowRecord &, const CommuteWindowRecord &) = default;
};

} // namespace tolvane
