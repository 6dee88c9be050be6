#pragma once

#include "model/Coordinate.h"
#include "model/RouteResult.h"
#include "platform/async/CancelToken.h"
#include "providers/ProviderCapabilities.h"
#include "providers/RouteRequestOptions.h"
#include "providers/TrafficProviderError.h"

#include <QCoroTask>
#include <QString>

#include <expected>

namespace tolvane {

using RouteResultTask = QCoro::Task<std::expected<RouteResult, TrafficProviderError>>;
using FreeFlowTimeTask = QCoro::Task<std::expected<double, TrafficProviderError>>;

// The one interface through which drive times are asked of a directions service. Calls may
// overlap; the provider must outlive every call it has started (owners cancel through the token
// and keep the provider alive until the tasks end). A cancelled call ends with a `network` error
// wrapping the URL error "cancelled".
//
// Implementations override the four-argument fetchRoutes and add `using TrafficProvider::fetchRoutes;`
// so the default-options call stays visible on the derived type.
class TrafficProvider {
public:
    virtual ~TrafficProvider();

    // "mapbox", "mapkit" or "mock".
    virtual QString name() const = 0;
    virtual ProviderCapabilities capabilities() const = 0;
    // Whether what the provider answers must be credited to Mapbox and its map data wherever it is
    // shown (the attribution strip of the popover's map and the traffic map's card).
    virtual bool requiresMapboxAttribution() const { return false; }

    // Routes sorted fastest first, at most options.maxRoutes of them, with the incidents and
    // congestion the provider supports; fetchedAt is the instant of the answer.
    virtual RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                        CancelToken token) = 0;

    // The engine's route request: the default options (3 routes, alternatives included).
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, CancelToken token);

    // The drive time without traffic, in seconds: the baseline of the preferences.
    virtual FreeFlowTimeTask fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token) = 0;
};

} // namespace tolvane
