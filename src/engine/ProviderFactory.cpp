/*
 * Picks and builds the traffic provider from its arguments alone, keeping no state, so a changed
 * key takes effect only through another call.
 */
#include "engine/ProviderFactory.h"

#include "platform/net/HttpClient.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MapKitProvider.h"

namespace tolvane {

std::shared_ptr<TrafficProvider> makeStandardProvider(const std::optional<QString> &mapboxKey,
                                                      HttpClient &http, Clock &clock,
                                                      const QUrl &directionsServer)
{
    // Presence alone decides; the key's text isn't examined here.
    if (mapboxKey)
        return std::make_shared<MapboxDirectionsProvider>(*mapboxKey, http,
                                                          QString::fromLatin1(kMapboxBaseURL), clock);
    return std::make_shared<MapKitProvider>(http, directionsServer, clock);
}

} // namespace tolvane
