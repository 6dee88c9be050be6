#pragma once

#include "model/Route.h"
#include "model/TrafficIncident.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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

    // The route chosen by `id`: none without a choice, or when the choice is no longer offered.
    std::optional<Route> selectedRoute(const std::optional<QString> &id) const;
};

// The same picks over a result that may not be there yet.
std::optional<Route> fastestRoute(const std::optional<RouteResult> &result);
std::optional<Route> selectedRoute(const std::optional<RouteResult> &result,
                                   const std::optional<QString> &id);

} // namespace tolvane
