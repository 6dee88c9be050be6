#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tolvane {

class Clock;
class HttpClient;
class TrafficProvider;

// The one choice of provider: the Mapbox Directions provider with an access key, else the provider
// of the open routing server at `directionsServer`, both sending through `http` and telling the time
// by `clock`. The engine makes its provider here from the key in effect, the settings window the
// provider of each baseline measurement from the key it measures with.
std::shared_ptr<TrafficProvider> makeStandardProvider(const std::optional<QString> &mapboxKey,
                                                      HttpClient &http, Clock &clock,
                                                      const QUrl &directionsServer);

} // namespace tolvane
