#include "providers/GeocodingService.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/PositionSource.h"

namespace tolvane {

GeocodingService::GeocodingService(HttpClient &http, QUrl baseUrl, Clock &clock, RequestThrottle &throttle)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_clock(clock), m_throttle(throttle)
{}

Geocoder GeocodingService::makeGeocoder() const
{
    // A fresh geocoder per request, so requests never share state.
    return Geocoder(m_http, m_baseUrl, m_clock, m_throttle);
}

QCoro::Task<std::expected<Coordinate, TrafficProviderError>> GeocodingService::geocode(QString address)
{
    if (address.trimmed().isEmpty()) {
        emitFailure(QStringLiteral("empty_input"), std::nullopt);
        co_return std::unexpected(TrafficProviderError::geocodingFailed());
    }
    Geocoder geocoder = makeGeocoder();
    const Geocoder::Result answer = co_await geocoder.geocodeAddressString(address);
    if (!answer) {
        emitFailure(geocodeErrorKind(answer.error()), answer.error());
        co_return std::unexpected(TrafficProviderError::geocodingFailed(answer.error()));
    }
    if (answer->isEmpty() || !answer->first().hasLocation()) {
        emitFailure(QStringLiteral("no_results"), std::nullopt);
        co_return std::unexpected(TrafficProviderError::geocodingFailed());
    }
    co_return Coordinate{*answer->first().latitude, *answer->first().longitude};
}

QCoro::Task<std::expected<QString, TrafficProviderError>>
GeocodingService::reverseGeocode(Coordinate coordinate)
{
    Geocoder geocoder = makeGeocoder();
    const Geocoder::Result answer =
        co_await geocoder.reverseGeocodeLocation(coordinate.latitude, coordinate.longitude);
    if (!answer) {
        emitFailure(QStringLiteral("reverse_") + geocodeErrorKind(answer.error()), answer.error());
        co_return std::unexpected(TrafficProviderError::geocodingFailed(answer.error()));
    }
    std::optional<QString> line;
    if (!answer->isEmpty()) {
        const Placemark &first = answer->first();
        line = formatAddress(first.subThoroughfare, first.thoroughfare, first.locality,
                             first.administrativeArea);
    }
    if (!line) {
        emitFailure(QStringLiteral("reverse_no_results"), std::nullopt);
        co_return std::unexpected(TrafficProviderError::geocodingFailed());
    }
    co_return *line;
}

std::optional<QString> GeocodingService::formatAddress(const std::optional<QString> &streetNumber,
                                                       const std::optional<QString> &street,
                                                       const std::optional<QString> &city,
                                                       const std::optional<QString> &state)
{
    const auto clean = [](const std::optional<QString> &part) -> std::optional<QString> {
        if (!part)
            return std::nullopt;
        QString trimmed = part->trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    };
    QStringList firstLine;
    for (const auto &part : {clean(streetNumber), clean(street)}) {
        if (part)
            firstLine.append(*part);
    }
    QStringList parts;
    if (!firstLine.isEmpty())
        parts.append(firstLine.join(u' '));
    for (const auto &part : {clean(city), clean(state)}) {
        if (part)
            parts.append(*part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

QString GeocodingService::geocodeErrorKind(const Error &error)
{
    if (error.domain != QLatin1String(kGeocoderErrorDomain))
        return QStringLiteral("unknown");
    switch (error.code) {
    case GeocoderError::network:
        return QStringLiteral("network");
    case GeocoderError::noResult:
        return QStringLiteral("no_results");
    case GeocoderError::partialResult:
        return QStringLiteral("partial_result");
    case GeocoderError::cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("cl_") + QString::number(error.code);
    }
}

void GeocodingService::emitFailure(const QString &kind, const std::optional<Error> &error)
{
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.log(QStringLiteral("geocode failed"), LogLevel::warning, LogCategory::network,
                    {{QStringLiteral("kind"), LoggableValue::publicValue(kind)}});
    diagnostics.signal(AnalyticsEvent::geocodeFailed, {{QStringLiteral("kind"), kind}});
    if (error)
        diagnostics.captureError(*error, LogCategory::network, QStringLiteral("geocode_") + kind);
}

} // namespace tolvane
