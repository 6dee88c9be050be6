/*
 * Picks a route out of a provider's answer by position or identifier and returns it as a copy,
 * independent of the result; the free functions forward to the members and give no value while the
 * result is absent.
 */
#include "model/RouteResult.h"

namespace tolvane {

std::optional<Route> RouteResult::fastestRoute() const
{
    // first() requires a non-empty list.
    if (routes.isEmpty())
        return std::nullopt;
    return routes.first();
}

std::optional<Route> RouteResult::route(const QString &id) const
{
    // Identifiers can coincide, as makeId() builds them from name, metres and point count; the
    // earlier entry then wins.
    for (const Route &candidate : routes) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<Route> RouteResult::selectedRoute(const std::optional<QString> &id) const
{
    return id ? route(*id) : std::nullopt;
}

std::optional<Route> fastestRoute(const std::optional<RouteResult> &result)
{
    return result ? result->fastestRoute() : std::nullopt;
}

std::optional<Route> selectedRoute(const std::optional<RouteResult> &result, const std::optional<QString> &id)
{
    return result ? result->selectedRoute(id) : std::nullopt;
}

} // namespace tolvane
