#include "engine/ProviderFactory.h"

#include "platform/net/HttpClient.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MapKitProvider.h"
#include "settings/SettingsStore.h"

namespace tolvane {

std::shared_ptr<TrafficProvider> makeStandardProvider(const SettingsStore &settings, HttpClient &session,
                                                      Clock &clock, const QUrl &directionsServer)
{
    if (const auto key = settings.effectiveMapboxKey())
        return std::make_shared<MapboxDirectionsProvider>(*key, session, QString::fromLatin1(kMapboxBaseURL),
                                                          clock);
    return std::make_shared<MapKitProvider>(session, directionsServer, clock);
}

} // namespace tolvane
