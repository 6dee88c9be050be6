/*
 * Turns a pair of coordinates into one GET request to the directions service, and the answer into
 * routes with congestion and incidents or into a free-flow time. Both fetch coroutines take the
 * same path: requestURL builds the address, performRequest sends it and maps transport and status
 * failures to a TrafficProviderError, and a static step decodes the body. That step checks the
 * code inside the answer before it looks at the routes, since a 200 can still say NoRoute. Sorting
 * comes before naming and before picking incidents, because both depend on which route is fastest.
 * The session and the clock are held by reference and must outlive the provider.
 */
#include "providers/MapboxDirectionsProvider.h"

#include "logging/LogScrubber.h"
#include "model/DecimalText.h"
#include "platform/net/DirectionsService.h"
#include "providers/Polyline6.h"

#include <QUrlQuery>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace tolvane {

namespace {

const QString kProviderName = QStringLiteral("mapbox");
const QString kDirectionsPath = QStringLiteral("/directions/v5/mapbox/");
const QString kTrafficProfile = QStringLiteral("driving-traffic");
const QString kFreeFlowProfile = QStringLiteral("driving");
const QString kCodeOk = QStringLiteral("Ok");
const QString kCodeNoRoute = QStringLiteral("NoRoute");
const QString kCodeNoSegment = QStringLiteral("NoSegment");
const QString kFastestRouteName = QStringLiteral("Fastest Route");
const QString kAlternateRoutePrefix = QStringLiteral("Alternate ");
const QString kViaPrefix = QStringLiteral("via ");
const QString kRoadSeparator = QStringLiteral(", ");
const QString kImpactCritical = QStringLiteral("critical");
const QString kImpactMajor = QStringLiteral("major");
const QByteArray kRetryAfterHeader = QByteArrayLiteral("Retry-After");

// Query values stay readable where a query allows it (the comma list of annotations), but every
// character that could end a value or start another item is escaped, so an access key can never
// add or change a query item.
QString queryText(const QString &text)
{
    // The listed characters are exempt from escaping. '&', '=', '+', '#' and '%' are left out of
    // the list on purpose: "a&b=c" becomes "a%26b%3Dc" and stays one value.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/?")));
}

// Uses the first leg that has a non-empty summary and keeps at most two of its roads: "I-75 N,
// GA-400 N, Main St" gives "via I-75 N, GA-400 N". Without a summary the name comes from the
// position, which must be the one after sorting: 0 is "Fastest Route", 1 is "Alternate 1".
QString routeName(const MapboxRoute &route, qsizetype position)
{
    for (const MapboxLeg &leg : route.legs) {
        if (leg.summary && !leg.summary->isEmpty()) {
            const QStringList roads = leg.summary->split(kRoadSeparator);
            return kViaPrefix + roads.mid(0, 2).join(kRoadSeparator);
        }
    }
    return position == 0 ? kFastestRouteName : kAlternateRoutePrefix + QString::number(position);
}

// A missing impact compares unequal to both texts, so it ends as minor, as does a word not known
// here.
IncidentSeverity severityOf(const std::optional<QString> &impact)
{
    if (impact == kImpactCritical)
        return IncidentSeverity::severe;
    if (impact == kImpactMajor)
        return IncidentSeverity::major;
    return IncidentSeverity::minor;
}

} // namespace

// The key is registered from the member, because the parameter has already been moved from when
// the body runs.
MapboxDirectionsProvider::MapboxDirectionsProvider(QString apiKey, HttpClient &session, QString baseURL,
                                                   Clock &clock)
    : m_apiKey(std::move(apiKey)), m_session(session), m_baseURL(std::move(baseURL)), m_clock(clock)
{
    // Whatever its form, the key this provider sends never leaves in a log line, report or text.
    LogScrubber::scrubAccessKey(m_apiKey);
}

QString MapboxDirectionsProvider::name() const
{
    return kProviderName;
}

ProviderCapabilities MapboxDirectionsProvider::capabilities() const
{
    return ProviderCapabilities{.supportsIncidents = true, .supportsCongestion = true};
}

QString MapboxDirectionsProvider::coordinateText(Coordinate from, Coordinate to)
{
    return shortestDecimalText(from.longitude) + u',' + shortestDecimalText(from.latitude) + u';' +
           shortestDecimalText(to.longitude) + u',' + shortestDecimalText(to.latitude);
}

// Builds the address, or gives a network error with badURL before anything is sent. The base URL
// must come without a trailing slash, since the path constant begins with one. Names and values in
// `items` are passed unescaped; the escaping happens here.
std::expected<QUrl, TrafficProviderError>
MapboxDirectionsProvider::requestURL(const QString &profile, Coordinate from, Coordinate to,
                                     const QList<std::pair<QString, QString>> &items) const
{
    const auto badURL = [] {
        return std::unexpected(TrafficProviderError::network(Error::url(UrlError::badURL)));
    };
    QUrl url(m_baseURL + kDirectionsPath + profile + u'/' + coordinateText(from, to), QUrl::StrictMode);
    // QUrl also counts a relative address as valid, so a base URL that lacks its scheme or host
    // has to be caught separately.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return badURL();
    QStringList query;
    for (const auto &[name, value] : items)
        query.append(queryText(name) + u'=' + queryText(value));
    // The items are escaped already, so the '&' and '=' signs added here are the only separators.
    // Strict mode keeps the parser from repairing the text, and the second validity check catches
    // a query it refused.
    url.setQuery(query.join(u'&'), QUrl::StrictMode);
    if (!url.isValid())
        return badURL();
    return url;
}

// The alternatives flag only asks the service for more routes; the limit of maxRoutes is applied
// afterwards, in routeResult. The full polyline6 geometry is requested because incident positions
// are indexes into the decoded line and Polyline6 does the decoding.
RouteResultTask MapboxDirectionsProvider::fetchRoutes(Coordinate from, Coordinate to,
                                                      RouteRequestOptions options, CancelToken token)
{
    const auto url =
        requestURL(kTrafficProfile, from, to,
                   {{QStringLiteral("access_token"), m_apiKey},
                    {QStringLiteral("alternatives"),
                     options.includeAlternatives ? QStringLiteral("true") : QStringLiteral("false")},
                    {QStringLiteral("annotations"), QStringLiteral("congestion,congestion_numeric")},
                    {QStringLiteral("geometries"), QStringLiteral("polyline6")},
                    {QStringLiteral("overview"), QStringLiteral("full")}});
    if (!url)
        co_return std::unexpected(url.error());
    const auto body = co_await performRequest(*url, std::move(token));
    if (!body)
        co_return std::unexpected(body.error());
    // The clock is read after the answer has arrived, so fetchedAt does not include the waiting
    // time. This touches a member after the suspension, so the provider must still exist when the
    // request ends.
    co_return routeResult(body->body, options.maxRoutes, m_clock.now());
}

// Uses the profile without traffic and asks for no overview geometry, as only the duration is read
// from the answer.
FreeFlowTimeTask MapboxDirectionsProvider::fetchFreeFlowTime(Coordinate from, Coordinate to,
                                                             CancelToken token)
{
    const auto url = requestURL(
        kFreeFlowProfile, from, to,
        {{QStringLiteral("access_token"), m_apiKey}, {QStringLiteral("overview"), QStringLiteral("false")}});
    if (!url)
        co_return std::unexpected(url.error());
    const auto body = co_await performRequest(*url, std::move(token));
    if (!body)
        co_return std::unexpected(body.error());
    co_return freeFlowTime(body->body);
}

// Anything but a 200 becomes an error here, so callers that get a response can go straight to
// decoding its body. The size limit is handed to the client along with the request.
MapboxDirectionsProvider::BodyTask MapboxDirectionsProvider::performRequest(QUrl url, CancelToken token)
{
    HttpClient::Result response =
        co_await m_session.get(std::move(url), std::move(token), {}, kMaxDirectionsAnswerBytes);
    if (!response)
        co_return std::unexpected(TrafficProviderError::network(response.error()));
    switch (response->status) {
    case 200:
        co_return std::move(*response);
    // Both statuses are reported as a key problem, so the caller need not tell them apart.
    case 401:
    case 403:
        co_return std::unexpected(TrafficProviderError::invalidAPIKey());
    case 429: {
        // A missing header and one that cannot be read as a number both end as a rate limit
        // without a waiting time.
        const std::optional<QByteArray> retryAfter = response->header(kRetryAfterHeader);
        co_return std::unexpected(
            TrafficProviderError::rateLimited(retryAfter ? retryAfterSeconds(*retryAfter) : std::nullopt));
    }
    default:
        co_return std::unexpected(TrafficProviderError::httpStatus(response->status));
    }
}

// "120" gives 120 and "1.5" gives 1.5. "120 " stops the parser before the blank, and a date such
// as "Wed, 21 Oct" stops it at the first letter, so both give none.
std::optional<double> MapboxDirectionsProvider::retryAfterSeconds(QByteArrayView text)
{
    // The C library's number syntax in the "C" locale, whole text only; a leading blank is
    // refused here because strtod would skip it.
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // Created once, on the first call, and kept for the life of the process. The explicit locale
    // keeps '.' as the decimal point even where the process locale uses a comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // A view need not end in a NUL, which strtod_l relies on to stop, hence the copy.
    const std::string copy(text.data(), size_t(text.size()));
    char *end = nullptr;
    const double seconds = strtod_l(copy.c_str(), &end, cLocale);
    // Comparing with the full size also refuses a text with a NUL inside, where parsing ends
    // early.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return seconds;
}

// An empty result means success. NoSegment, like NoRoute, is reported as noRoute, while any other
// code is passed on as text in an apiError.
std::optional<TrafficProviderError> MapboxDirectionsProvider::checkResponseCode(const QString &code)
{
    if (code == kCodeOk)
        return std::nullopt;
    if (code == kCodeNoRoute || code == kCodeNoSegment)
        return TrafficProviderError::noRoute();
    return TrafficProviderError::apiError(code);
}

std::expected<RouteResult, TrafficProviderError>
MapboxDirectionsProvider::routeResult(const QByteArray &body, int maxRoutes, QDateTime fetchedAt)
{
    Decoded<MapboxDirectionsResponse> response = MapboxDirectionsResponse::decode(body);
    if (!response)
        return std::unexpected(TrafficProviderError::decoding(response.error()));
    if (auto failure = checkResponseCode(response->code))
        return std::unexpected(*failure);

    // A missing list is treated like an empty one, and both end as noRoute below.
    QList<MapboxRoute> sorted = response->routes.value_or(QList<MapboxRoute>());
    // Equal durations keep the order of the answer, so names and the choice of the fastest route
    // are repeatable.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MapboxRoute &a, const MapboxRoute &b) { return a.duration < b.duration; });
    if (sorted.isEmpty())
        return std::unexpected(TrafficProviderError::noRoute());

    RouteResult result;
    result.fetchedAt = std::move(fetchedAt);
    // A negative limit counts as zero: with three routes, a limit of 2 keeps 2 and a limit of -1
    // keeps none. The latter is still a success, with an empty route list.
    const qsizetype kept = std::min<qsizetype>(sorted.size(), std::max(maxRoutes, 0));
    for (qsizetype i = 0; i < kept; ++i) {
        const MapboxRoute &source = sorted[i];
        // Without a typical duration the current one stands in, so the route shows no delay
        // instead of an invented one.
        result.routes.append(Route::make(routeName(source, i), source.duration,
                                         source.durationTypical.value_or(source.duration), source.distance,
                                         Polyline6::decode(source.geometry), extractAdvisories(source.legs),
                                         combineLegCongestion(source.legs)));
    }
    // Incident indexes point into the line of the fastest route, so this line and the route passed
    // below must be the same one; both are first after sorting. If the limit kept no route, the
    // line is empty and the incidents keep their default location.
    const QList<Coordinate> fastestLine =
        result.routes.isEmpty() ? QList<Coordinate>() : result.routes.first().polylineCoordinates;
    result.incidents = extractIncidents(&sorted.first(), fastestLine);
    return result;
}

std::expected<double, TrafficProviderError> MapboxDirectionsProvider::freeFlowTime(const QByteArray &body)
{
    Decoded<MapboxFreeFlowResponse> response = MapboxFreeFlowResponse::decode(body);
    if (!response)
        return std::unexpected(TrafficProviderError::decoding(response.error()));
    if (auto failure = checkResponseCode(response->code))
        return std::unexpected(*failure);
    // The order matters: the list may be absent, and it may only be asked for its size once it is
    // known to exist.
    if (!response->routes || response->routes->isEmpty())
        return std::unexpected(TrafficProviderError::noRoute());
    return response->routes->first().duration;
}

// Keeps the order of legs and of incidents within them. Repeated descriptions stay in, and
// incidents without one are left out.
QStringList MapboxDirectionsProvider::extractAdvisories(const QList<MapboxLeg> &legs)
{
    QStringList notices;
    for (const MapboxLeg &leg : legs) {
        for (const MapboxIncident &incident : leg.incidents.value_or(QList<MapboxIncident>())) {
            if (incident.description)
                notices.append(*incident.description);
        }
    }
    return notices;
}

// Joins the segments of the legs in travel order. A leg without annotation adds nothing and leaves
// no gap, and a result without segments is none, not an empty list.
std::optional<QList<CongestionSegment>>
MapboxDirectionsProvider::combineLegCongestion(const QList<MapboxLeg> &legs)
{
    QList<CongestionSegment> segments;
    for (const MapboxLeg &leg : legs) {
        if (!leg.annotation)
            continue;
        const QStringList levels = leg.annotation->congestion.value_or(QStringList());
        const QList<std::optional<qint64>> numbers =
            leg.annotation->congestionNumeric.value_or(QList<std::optional<qint64>>());
        // The levels decide the length. With levels "low", "heavy" and the single number 12, the
        // first segment gets 12 and the second keeps its default numeric; surplus numbers are
        // ignored.
        for (qsizetype i = 0; i < levels.size(); ++i) {
            CongestionSegment segment;
            segment.level = fromRawValue<CongestionLevel>(levels[i]).value_or(CongestionLevel::unknown);
            // A value the model cannot hold says nothing usable about the segment.
            if (i < numbers.size() && numbers[i] && *numbers[i] >= std::numeric_limits<int>::min() &&
                *numbers[i] <= std::numeric_limits<int>::max())
                segment.numeric = int(*numbers[i]);
            segments.append(segment);
        }
    }
    if (segments.isEmpty())
        return std::nullopt;
    return segments;
}

// A null route gives an empty list. Incidents without a description are skipped, as in
// extractAdvisories, so both lists describe the same events.
QList<TrafficIncident> MapboxDirectionsProvider::extractIncidents(const MapboxRoute *route,
                                                                  const QList<Coordinate> &coordinates)
{
    QList<TrafficIncident> incidents;
    if (!route)
        return incidents;
    for (const MapboxLeg &leg : route->legs) {
        for (const MapboxIncident &source : leg.incidents.value_or(QList<MapboxIncident>())) {
            if (!source.description)
                continue;
            TrafficIncident incident;
            incident.description = *source.description;
            incident.severity = severityOf(source.impact);
            // A missing index counts as 0, the start of the line. An index outside the line, say
            // 250 on one of 200 points, also falls back to the first point.
            const qint64 index = source.geometryIndexStart.value_or(0);
            if (index >= 0 && index < coordinates.size())
                incident.location = coordinates[index];
            else if (!coordinates.isEmpty())
                incident.location = coordinates.first();
            // A missing type and a word the model does not know both become `other`, so a new kind
            // of incident does not fail the answer.
            incident.type = source.type
                                ? fromRawValue<IncidentType>(*source.type).value_or(IncidentType::other)
                                : IncidentType::other;
            incident.isClosed = source.closed.value_or(false);
            incident.affectedRoads = source.affectedRoadNames.value_or(QStringList());
            incident.lanesBlocked = source.lanesBlocked.value_or(QStringList());
            incidents.append(incident);
        }
    }
    return incidents;
}

} // namespace tolvane
