#pragma once

#include "model/Coordinate.h"
#include "platform/async/Error.h"
#include "platform/net/Geocoder.h"
#include "providers/TrafficProviderError.h"

#include <QCoroTask>
#include <QString>

#include <expected>
#include <optional>

namespace tolvane {

class HttpClient;

// Typed addresses to map points and back, for the preferences and the developer tools. Every
// failure is reduced to a short kind, reported, and returned as `geocodingFailed`.
class GeocodingService {
public:
    // Requests go through `http` to the geocoding server at `baseUrl`, one at a time through `throttle`.
    GeocodingService(HttpClient &http, QUrl baseUrl, Clock &clock = Clock::system(),
                     RequestThrottle &throttle = RequestThrottle::geocoder());

    QCoro::Task<std::expected<Coordinate, TrafficProviderError>> geocode(QString address);
    QCoro::Task<std::expected<QString, TrafficProviderError>> reverseGeocode(Coordinate coordinate);

    static std::optional<QString> formatAddress(const std::optional<QString> &streetNumber,
                                                const std::optional<QString> &street,
                                                const std::optional<QString> &city,
                                                const std::optional<QString> &state);
    static QString geocodeErrorKind(const Error &error);

private:
    static void emitFailure(const QString &kind, const std::optional<Error> &error);
    Geocoder makeGeocoder() const;

    HttpClient &m_http;
    QUrl m_baseUrl;
    Clock &m_clock;
    RequestThrottle &m_throttle;
};

} // namespace tolvane
