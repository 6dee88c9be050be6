#include "engine/ProviderFactory.h"

#include "platform/net/HttpClient.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MapKitProvider.h"
#include "settings/SettingsStore.h"

namespace tolvane {

HttpClient &sharedHttpClient()
{
    static HttpClient *session = new HttpClient;
    return *session;
}

std::shared_ptr<TrafficProvider> makeStandardProvider(const SettingsStore &settings, HttpClient *http,
                                                      Clock &clock, const QUrl &directionsServer)
{
    HttpClient &session = http ? *http : sharedHttpClient();
    if (const auto key = settings.effectiveMapboxKey())
        return std::make_shared<MapboxDirectionsProvider>(*key, session, QString::fromLatin1(kMapboxBaseURL),
                                                          clock);
    return std::make_shared<MapKitProvider>(session, directionsServer, clock);
}

} // namespace tolvane
