#include "providers/TrafficProvider.h"

namespace tolvane {

TrafficProvider::~TrafficProvider() = default;

RouteResultTask TrafficProvider::fetchRoutes(Coordinate from, Coordinate to, CancelToken token)
{
    return fetchRoutes(from, to, RouteRequestOptions{}, std::move(token));
}

} // namespace tolvane
