#include "providers/MapKitProvider.h"

#include "model/LocalTime.h"
#include "platform/system/Clock.h"
#include "providers/Polyline6.h"

#include <algorithm>

namespace tolvane {

namespace {

constexpr const char *kProviderName = "mapkit";
constexpr int kQuietHour = 3;
constexpr qint64 kNoQuietHourFallbackSeconds = 43200;
constexpr qsizetype kPolylineTarget = 100;

// A token for one call: it fires when the caller's token does or when the provider goes away.
// The links are dropped with the call, so a long-lived provider collects no listeners.
class CallToken {
public:
    CallToken(QObject *context, const CancelToken &lifetime, const CancelToken &caller)
    {
        m_links[0] = lifetime.onCancel(context, [token = m_token] { token.cancel(); });
        m_links[1] = caller.onCancel(context, [token = m_token] { token.cancel(); });
    }
    ~CallToken()
    {
        for (const auto &link : m_links)
            QObject::disconnect(link);
    }
    CallToken(const CallToken &) = delete;
    CallToken &operator=(const CallToken &) = delete;

    const CancelToken &token() const { return m_token; }

private:
    CancelToken m_token;
    QMetaObject::Connection m_links[2];
};

} // namespace

MapKitProvider::MapKitProvider(HttpClient &http, QUrl server, Clock &clock, QObject *parent)
    : MapKitProvider(std::make_shared<DirectionsService>(http, std::move(server)), clock, parent)
{}

MapKitProvider::MapKitProvider(std::shared_ptr<DirectionsService> directions, Clock &clock, QObject *parent)
    : QObject(parent), m_directions(std::move(directions)), m_clock(clock)
{}

MapKitProvider::~MapKitProvider()
{
    // Requests still in flight end now, while the provider's members are still there to see it.
    m_lifetime.cancel();
}

QString MapKitProvider::name() const
{
    return QString::fromLatin1(kProviderName);
}

ProviderCapabilities MapKitProvider::capabilities() const
{
    return ProviderCapabilities{.supportsIncidents = false, .supportsCongestion = false};
}

DirectionsRequest MapKitProvider::directionsRequest(Coordinate from, Coordinate to)
{
    DirectionsRequest request;
    request.source = from;
    request.destination = to;
    return request;
}

RouteResultTask MapKitProvider::fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                            CancelToken token)
{
    const CallToken call(this, m_lifetime, token);
    DirectionsRequest request = directionsRequest(from, to);
    request.departureDate = m_clock.now();
    request.requestsAlternateRoutes = options.includeAlternatives;

    auto answer = co_await m_directions->calculate(request, call.token());
    if (!answer)
        co_return std::unexpected(TrafficProviderError::network(answer.error()));
    QList<DirectionsRoute> routes = std::move(*answer);
    std::stable_sort(routes.begin(), routes.end(), [](const DirectionsRoute &a, const DirectionsRoute &b) {
        return a.expectedTravelTime < b.expectedTravelTime;
    });
    if (routes.isEmpty())
        co_return std::unexpected(TrafficProviderError::noRoute());

    const double fastestDistance = routes.first().distance;
    const std::optional<double> baseline = co_await cachedFreeFlowTime(from, to, call.token());

    RouteResult result;
    const qsizetype keep = std::min<qsizetype>(routes.size(), std::max(options.maxRoutes, 0));
    for (qsizetype i = 0; i < keep; ++i) {
        const DirectionsRoute &source = routes.at(i);
        // A longer alternate is typically slower in proportion to its length.
        const double typical = baseline ? *baseline * source.distance / std::max(fastestDistance, 1.0)
                                        : source.expectedTravelTime;
        Route route =
            Route::make(source.name, source.expectedTravelTime, typical, source.distance,
                        extractPolyline(Polyline6::decode(source.polyline)), source.advisoryNotices);
        result.routes.append(std::move(route));
    }
    result.fetchedAt = m_clock.now();
    co_return result;
}

FreeFlowTimeTask MapKitProvider::fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token)
{
    const CallToken call(this, m_lifetime, token);
    co_return co_await measureFreeFlowTime(from, to, call.token());
}

FreeFlowTimeTask MapKitProvider::measureFreeFlowTime(Coordinate from, Coordinate to, CancelToken token)
{
    DirectionsRequest request = directionsRequest(from, to);
    request.departureDate = nextQuietDeparture(m_clock.now());
    request.requestsAlternateRoutes = false;

    auto answer = co_await m_directions->calculate(request, token);
    if (!answer)
        co_return std::unexpected(TrafficProviderError::network(answer.error()));
    if (answer->isEmpty())
        co_return std::unexpected(TrafficProviderError::noRoute());
    const auto fastest = std::min_element(answer->cbegin(), answer->cend(),
                                          [](const DirectionsRoute &a, const DirectionsRoute &b) {
                                              return a.expectedTravelTime < b.expectedTravelTime;
                                          });
    co_return fastest->expectedTravelTime;
}

QCoro::Task<std::optional<double>> MapKitProvider::cachedFreeFlowTime(Coordinate from, Coordinate to,
                                                                      CancelToken token)
{
    if (m_cachedFreeFlow && m_cachedFreeFlow->origin == from && m_cachedFreeFlow->destination == to &&
        m_cachedFreeFlow->fetchedAt.msecsTo(m_clock.now()) < qint64(kFreeFlowCacheTTL * 1000))
        co_return m_cachedFreeFlow->time;

    auto measured = co_await measureFreeFlowTime(from, to, token);
    if (!measured)
        co_return std::nullopt; // the routes go without a baseline; the next fetch tries again
    m_cachedFreeFlow = CachedFreeFlow{*measured, from, to, m_clock.now()};
    co_return *measured;
}

QDateTime MapKitProvider::nextQuietDeparture(const QDateTime &after, const QTimeZone &zone)
{
    const QDate today = toZone(after, zone).date();
    for (const QDate day : {today, today.addDays(1)}) {
        // makeLocalDateTime moves a skipped 03:00 to the end of the gap and picks the first of two.
        const QDateTime candidate = makeLocalDateTime(day, QTime(kQuietHour, 0), zone);
        if (candidate.isValid() && candidate > after)
            return candidate;
    }
    return after.addSecs(kNoQuietHourFallbackSeconds);
}

QList<Coordinate> MapKitProvider::extractPolyline(const QList<Coordinate> &points)
{
    const qsizetype count = points.size();
    QList<Coordinate> thinned;
    if (count == 0)
        return thinned;
    const qsizetype step = count < kPolylineTarget ? 1 : count / kPolylineTarget;
    thinned.reserve(count / step + 1);
    for (qsizetype i = 0; i < count; i += step)
        thinned.append(points.at(i));
    if (!(thinned.last() == points.last()))
        thinned.append(points.last());
    return thinned;
}

} // namespace tolvane
