#include "model/RouteResult.h"

namespace tolvane {

std::optional<Route> RouteResult::fastestRoute() const
{
    if (routes.isEmpty())
        return std::nullopt;
    return routes.first();
}

std::optional<Route> RouteResult::route(const QString &id) const
{
    for (const Route &candidate : routes) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

} // namespace tolvane
