#pragma once

#include "model/Route.h"
#include "model/TrafficIncident.h"

#include <QDateTime>
#include <QList>

namespace tolvane {

// One answer of a traffic provider. Providers keep `routes` sorted by travelTime, fastest first,
// and at most the requested number of routes long. No equality and no stored form.
struct RouteResult {
    QList<Route> routes;
    QList<TrafficIncident> incidents; // empty when the provider reports none
    QDateTime fetchedAt;

    // The first route, or none when the answer holds no route.
    std::optional<Route> fastestRoute() const;

    // The first route with that identifier, or none.
    std::optional<Route> route(const QString &id) const;
};

} // namespace tolvane
