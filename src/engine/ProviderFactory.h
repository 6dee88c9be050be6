#pragma once

#include <QUrl>

#include <memory>

namespace tolvane {

class Clock;
class HttpClient;
class SettingsStore;
class TrafficProvider;

// The provider for the settings in effect: the Mapbox Directions provider when an access key is
// in effect, else the provider of the open routing server at `directionsServer`, both sending
// through `http`.
std::shared_ptr<TrafficProvider> makeStandardProvider(const SettingsStore &settings, HttpClient &http,
                                                      Clock &clock, const QUrl &directionsServer);

} // namespace tolvane
