/*
 * Asks a routing server for driving routes and turns its JSON answer into routes or an error.
 * `calculate` runs the steps in order: `routeUrl` builds the address from the base URL and the two
 * points, the HTTP client fetches it, and `decodeResponse` judges status and body together. The
 * building and decoding steps are static and touch no member, so they work without a client. One
 * unreadable route fails the answer, so a caller gets the full list or an error.
 */
#include "platform/net/DirectionsService.h"

#include "model/JsonFields.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServerAddress.h"
#include "platform/storage/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <charconv>

namespace tolvane {

namespace {

constexpr int kHttpTooManyRequests = 429;

// Fixed texts only: the server's own message can quote parts of the request (and so the places).
Error directionsError(int code)
{
    QString description;
    switch (code) {
    case DirectionsError::directionsNotFound:
        description = QStringLiteral("Directions not available.");
        break;
    case DirectionsError::loadingThrottled:
        description = QStringLiteral("The routing server is busy. Try again later.");
        break;
    case DirectionsError::decodingFailed:
        description = QStringLiteral("The routing server's answer could not be read.");
        break;
    // Also catches codes without a text of their own, such as `unknown`.
    default:
        description = QStringLiteral("The routing server could not answer the request.");
        break;
    }
    return Error(QString::fromLatin1(kDirectionsErrorDomain), code, description);
}

// Plain decimal notation, shortest form that reads back exactly; never the user's locale and
// never an exponent, which some routing servers refuse in the path.
QString coordinateText(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Fixed notation writes out each digit, so 64 characters hold an ordinary degree value but not
    // 1e100, which needs 101 digits and ends here.
    if (ec != std::errc())
        return QStringLiteral("nan");
    // `to_chars` writes no terminating zero, so the length has to come from `end`.
    return QString::fromLatin1(buffer, end - buffer);
}

// Longitude goes first, the order the route service reads: latitude 52.5 and longitude 13.4 give
// "13.4,52.5".
QString pointText(const Coordinate &point)
{
    return coordinateText(point.longitude) + u',' + coordinateText(point.latitude);
}

// Gives nullopt when duration or distance is missing or not a number. A missing geometry or name
// is no failure and leaves that field empty.
std::optional<DirectionsRoute> decodeRoute(const QJsonValue &value, const json::ParsedJson &parsed)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue duration = object.value(QLatin1String("duration"));
    const QJsonValue distance = object.value(QLatin1String("distance"));
    if (!duration.isDouble() || !distance.isDouble())
        return std::nullopt;

    DirectionsRoute route;
    route.expectedTravelTime = duration.toDouble();
    route.distance = distance.toDouble();

    // Without an overview the server leaves the geometry out altogether.
    const QJsonValue geometry = object.value(QLatin1String("geometry"));
    // Absent and null both leave the polyline empty; another type, such as a GeoJSON object,
    // refuses the route.
    if (geometry.isString())
        route.polyline = parsed.text(geometry.toString());
    else if (!geometry.isUndefined() && !geometry.isNull())
        return std::nullopt;

    // The server names a route by the main roads of each leg.
    QStringList names;
    // Qt's conversions give empty values for missing or wrongly typed fields, so bad legs cost the
    // route its name, not the route itself. Summaries "A1", "" and "B2" join to "A1, B2".
    for (const QJsonValue &leg : object.value(QLatin1String("legs")).toArray()) {
        const QString summary = parsed.text(leg.toObject().value(QLatin1String("summary")).toString());
        if (!summary.isEmpty())
            names.append(summary);
    }
    route.name = names.join(QLatin1String(", "));
    return route;
}

} // namespace

DirectionsService::DirectionsService(HttpClient &http, QUrl baseUrl)
    : m_http(http), m_baseUrl(std::move(baseUrl))
{}

QUrl DirectionsService::defaultBaseUrl()
{
    return QUrl(QString::fromLatin1(kDefaultDirectionsServerUrl));
}

QUrl DirectionsService::baseUrlFrom(const UserDefaults &defaults)
{
    return serverAddressFrom(defaults, QString::fromLatin1(kDirectionsServerUrlKey), defaultBaseUrl());
}

// A path in the base URL is kept as a prefix, while its query is replaced and its fragment
// dropped. A base path of "/osrm/" gives "/osrm/route/v1/driving/" followed by source, semicolon
// and destination.
QUrl DirectionsService::routeUrl(const QUrl &baseUrl, const DirectionsRequest &request)
{
    QUrl url = baseUrl;
    QString path = url.path();
    // The part added below starts with a slash, so all trailing ones go: "/osrm//" becomes
    // "/osrm", and "/" becomes empty.
    while (path.endsWith(u'/'))
        path.chop(1);
    path += QLatin1String("/route/v1/driving/") + pointText(request.source) + u';' +
            pointText(request.destination);
    url.setPath(path);
    // steps=true is what makes the server fill in the legs' summaries, the only route names it gives.
    url.setQuery(QLatin1String("alternatives=") +
                 QLatin1String(request.requestsAlternateRoutes ? "true" : "false") +
                 QLatin1String("&overview=full&geometries=polyline6&steps=true"));
    url.setFragment(QString());
    return url;
}

std::expected<QList<DirectionsRoute>, Error> DirectionsService::decodeResponse(int httpStatus,
                                                                               const QByteArray &body)
{
    // Parsed ahead of the status checks because the server's `code` counts even in an answer with
    // an error status. For a body that is no JSON object, `object` is just empty, so the lookup
    // needs no check first.
    const json::ParsedJson parsed = json::parseJson(body);
    const QJsonDocument &document = parsed.document;
    const QJsonObject object = document.object();
    const QString code = parsed.text(object.value(QLatin1String("code")).toString());

    if (httpStatus == kHttpTooManyRequests)
        return std::unexpected(directionsError(DirectionsError::loadingThrottled));
    // Must stay ahead of the status check: "NoRoute" sent with status 400 would otherwise be
    // reported as `serverFailure`.
    if (code == QLatin1String("NoRoute") || code == QLatin1String("NoSegment"))
        return std::unexpected(directionsError(DirectionsError::directionsNotFound));
    if (httpStatus < 200 || httpStatus > 299)
        return std::unexpected(directionsError(DirectionsError::serverFailure));
    // An unreadable body counts as `decodingFailed` only under a 2xx status; an HTML page sent
    // with 502 has already returned `serverFailure`.
    if (!parsed.ok() || !document.isObject())
        return std::unexpected(directionsError(DirectionsError::decodingFailed));
    if (code != QLatin1String("Ok"))
        return std::unexpected(directionsError(DirectionsError::serverFailure));

    const QJsonValue routesValue = object.value(QLatin1String("routes"));
    // A missing `routes` passes and yields an empty list; null or another type is refused.
    if (!routesValue.isArray() && !routesValue.isUndefined())
        return std::unexpected(directionsError(DirectionsError::decodingFailed));
    QList<DirectionsRoute> routes;
    for (const QJsonValue &value : routesValue.toArray()) {
        auto route = decodeRoute(value, parsed);
        if (!route)
            return std::unexpected(directionsError(DirectionsError::decodingFailed));
        routes.append(std::move(*route));
    }
    return routes;
}

// Both parameters are taken by value, so they live in the coroutine's frame across the wait for
// the answer.
QCoro::Task<std::expected<QList<DirectionsRoute>, Error>>
DirectionsService::calculate(DirectionsRequest request, CancelToken token)
{
    // The departure instant is deliberately not sent: the server would ignore it.
    const QUrl url = routeUrl(m_baseUrl, request);
    auto response = co_await m_http.get(url, token, {}, kMaxDirectionsAnswerBytes);
    if (!response)
        co_return std::unexpected(response.error());
    co_return decodeResponse(response->status, response->body);
}

} // namespace tolvane
