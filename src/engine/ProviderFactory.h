#pragma once

#include <memory>

namespace tolvane {

class Clock;
class HttpClient;
class SettingsStore;
class TrafficProvider;

// The provider for the settings in effect: the Mapbox Directions provider when an access key is
// in effect, else the open routing server's provider. `http` defaults to the program's session.
std::shared_ptr<TrafficProvider> makeStandardProvider(const SettingsStore &settings, HttpClient *http, Clock &clock);

// The program's one URL-loading session, created on first use on the main thread.
HttpClient &sharedHttpClient();

} // namespace tolvane
