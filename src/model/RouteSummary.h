#pragma once

#include <QString>

namespace tolvane {

// One alternate route of the newest answer.
struct RouteSummary {
    QString name;
    double travelTime = 0;   // seconds
    double delaySeconds = 0; // travel time minus the route's own normal time; negative when faster

    QString id() const { return name; }

    friend bool operator==(const RouteSummary &, const RouteSummary &) = default;
};

} // namespace tolvane
