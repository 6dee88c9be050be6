/*
 * Drives MapKitProvider through real HTTP requests to a local server and compares the routes,
 * baseline times and errors it returns with canned answers. A test fills in the two replies of an
 * OsrmServer, calls its fetch helper, then looks at both the result and the server's request log,
 * because the number of requests shows whether the free-flow time came from the cache. Time comes
 * from a fake clock, so a day passes without waiting. Line thinning and the search for the next
 * quiet departure are static functions, tested mostly by direct calls with no server.
 */
#include "model/IsoDate.h"
#include "platform/net/DirectionsService.h"
#include "platform/net/HttpClient.h"
#include "providers/MapKitProvider.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/PolylineEncoder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

// Turns degrees into whole millionths before encoding, so 33.749 becomes 33749000. Rounding
// matters: a product that lands a hair under the whole number would lose a unit if it were cut off
// instead.
QString encodeLine(const QList<Coordinate> &points)
{
    QList<std::pair<qint64, qint64>> micro;
    for (const Coordinate &point : points)
        micro.append({std::llround(point.latitude * 1e6), std::llround(point.longitude * 1e6)});
    return test::encodePolyline6(micro);
}

// A line of `count` distinct points heading north.
QList<Coordinate> straightLine(int count)
{
    QList<Coordinate> points;
    // A step of 0.0001 degrees is 100 units at the six-decimal precision of the encoding, so
    // neighbouring points stay distinct after a round trip. Tests call this again with the same
    // count to rebuild the expected points. A count of zero gives an empty list.
    for (int i = 0; i < count; ++i)
        points.append(Coordinate{33.0 + i * 0.0001, -84.0});
    return points;
}

// Input for one route in a canned answer. The point count defaults to two, so tests that don't
// care about geometry can give just name, duration and distance.
struct FakeRoute {
    QString name;
    double duration;
    double distance;
    int points = 2;
};

// Builds a successful routing answer that keeps the order of the list, which lets a test put the
// fastest route anywhere. The name goes out as the summary of the single leg, and the same
// duration and distance appear on leg and route so that the two levels agree. An empty list gives
// an "Ok" answer with no routes.
QByteArray osrmBody(const QList<FakeRoute> &routes)
{
    QJsonArray array;
    for (const FakeRoute &route : routes) {
        QJsonObject leg{{"summary", route.name},
                        {"steps", QJsonArray()},
                        {"duration", route.duration},
                        {"distance", route.distance},
                        {"weight", route.duration}};
        array.append(QJsonObject{{"geometry", encodeLine(straightLine(route.points))},
                                 {"legs", QJsonArray{leg}},
                                 {"duration", route.duration},
                                 {"distance", route.distance},
                                 {"weight", route.duration},
                                 {"weight_name", "routability"}});
    }
    return QJsonDocument(QJsonObject{{"code", "Ok"}, {"routes", array}, {"waypoints", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

const Coordinate kHome{33.7490, -84.3880};
const Coordinate kWork{34.0232, -84.3616};

// Gets the path from DirectionsService itself, so the handlers registered under it match what the
// provider will request. The host is a placeholder and the query is dropped, since just the path
// is kept.
QString routePath(Coordinate from, Coordinate to)
{
    return DirectionsService::routeUrl(QUrl("http://x"), DirectionsRequest{from, to, {}, false}).path();
}

// The routing server of these tests, with a provider asking it: route requests (alternatives asked
// for) get `routes`, the free-flow measurement (no alternatives) gets `freeFlow`; either may be an
// error reply instead. Both directions between home and work are served.
struct OsrmServer {
    // The provider is declared last and is therefore destroyed before the client and clock it was
    // built with.
    LocalHttpServer http;
    // Both replies are read when a request arrives, not when the handler is registered, so a test
    // can replace them between two fetches.
    LocalHttpServer::Response routes;
    LocalHttpServer::Response freeFlow;
    FakeClock clock;
    HttpClient client;
    std::unique_ptr<MapKitProvider> provider;

    // Must succeed before any fetch, as the provider pointer is null until then. The provider is
    // created after the server starts because it needs the server's base URL.
    bool start()
    {
        if (!http.start())
            return false;
        for (const auto &[from, to] : {std::pair{kHome, kWork}, std::pair{kWork, kHome}}) {
            // The handler captures this, so the object has to stay where it is once started; the
            // tests keep it as a local variable. A route request made without alternatives also
            // gets the freeFlow reply, because the query flag is the sole thing that tells the two
            // kinds apart.
            http.setRouteHandler(routePath(from, to), [this](const LocalHttpServer::Request &request) {
                return request.query.queryItemValue("alternatives") == "true" ? routes : freeFlow;
            });
        }
        provider = std::make_unique<MapKitProvider>(
            std::make_shared<DirectionsService>(client, http.url("/")), clock);
        return true;
    }
    // Blocks until the coroutine finishes while the event loop keeps running, which the server and
    // client in this same process need to make progress. The cancel token is a default one that no
    // test can reach; cancellation tests call the provider directly.
    std::expected<RouteResult, TrafficProviderError> fetch(RouteRequestOptions options = {},
                                                           Coordinate from = kHome, Coordinate to = kWork)
    {
        return QCoro::waitFor(provider->fetchRoutes(from, to, options, {}));
    }
    // Counts requests logged since the last clearRequests, adding each comparison as 0 or 1. A
    // route fetch with alternatives switched off would be counted too.
    int freeFlowRequests() const
    {
        int count = 0;
        for (const auto &request : http.requests())
            count += request.query.queryItemValue("alternatives") == "false";
        return count;
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. Tests that need a server build their own OsrmServer, so cached
// baselines, clock and request log don't carry over from one test or row to the next.
class MapKitProviderTest : public QObject {
    Q_OBJECT

private slots:
    void nameAndCapabilities()
    {
        OsrmServer server;
        QVERIFY(server.start());
        QCOMPARE(server.provider->name(), QStringLiteral("mapkit"));
        QCOMPARE(server.provider->capabilities(), (ProviderCapabilities{false, false}));
        QVERIFY(!server.provider->requiresMapboxAttribution());
    }

    void sortsKeepsMaxRoutesAndScalesTypicalTime()
    {
        OsrmServer server;
        QVERIFY(server.start());
        // Two equal times keep the server's order; the fastest is not first in the answer.
        server.routes = LocalHttpServer::Response::json(osrmBody({{"B road", 1300, 12000},
                                                                  {"A road", 1200, 10000},
                                                                  {"C road", 1300, 11000},
                                                                  {"D road", 1500, 15000}}));
        // The measured 900 s belongs to the 10000 m of the fastest route. Other routes get it
        // scaled by their length, so C road with 11000 m expects 900 x 11000 / 10000 = 990.
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"A road", 900, 10000}}));

        // Sorting has to be stable: B road and C road both take 1300 s and must stay in that
        // order. D road, at 1500 s, falls to the limit of three.
        auto result = server.fetch(RouteRequestOptions{3, true});
        QVERIFY(result.has_value());
        QCOMPARE(result->routes.size(), 3);
        QCOMPARE(result->routes.at(0).name, QStringLiteral("A road"));
        QCOMPARE(result->routes.at(1).name, QStringLiteral("B road"));
        QCOMPARE(result->routes.at(2).name, QStringLiteral("C road"));
        QCOMPARE(result->routes.at(0).travelTime, 1200.0);
        QCOMPARE(result->routes.at(0).normalTravelTime, 900.0);
        QCOMPARE(result->routes.at(1).normalTravelTime, 1080.0); // 900 x 12000 / 10000
        QCOMPARE(result->routes.at(2).normalTravelTime, 990.0);
        QVERIFY(result->incidents.isEmpty());
        for (const Route &route : result->routes)
            QVERIFY(!route.segmentCongestion.has_value());
        QCOMPARE(result->fetchedAt, server.clock.now());

        // With a limit of one the answer must still be A road, second in the server's list, which
        // shows that sorting comes before the cut.
        auto one = server.fetch(RouteRequestOptions{1, true});
        QVERIFY(one.has_value());
        QCOMPARE(one->routes.size(), 1);
        QCOMPARE(one->routes.first().name, QStringLiteral("A road"));
    }

    void engineOptionsAndAlternativesFlag()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody(
            {{"a", 100, 1000}, {"b", 200, 1000}, {"c", 300, 1000}, {"d", 400, 1000}, {"e", 500, 1000}}));
        // The later request without alternatives is answered from freeFlow, so that reply needs
        // usable routes as well.
        server.freeFlow = server.routes;

        // The default request: three fastest of five, alternatives asked for.
        auto result = QCoro::waitFor(server.provider->fetchRoutes(kHome, kWork, CancelToken()));
        QVERIFY(result.has_value());
        QCOMPARE(result->routes.size(), 3);
        // The route request is the first in the log; the free-flow measurement follows it.
        QCOMPARE(server.http.requests().first().query.queryItemValue("alternatives"), QStringLiteral("true"));

        // Emptying the log makes the count and the first entry below belong to the second fetch
        // alone.
        server.http.clearRequests();
        auto without = server.fetch(RouteRequestOptions{3, false});
        QVERIFY(without.has_value());
        QCOMPARE(server.http.requestCount(), 1); // the measurement is cached
        QCOMPARE(server.http.requests().first().query.queryItemValue("alternatives"),
                 QStringLiteral("false"));
    }

    // The kept counts follow from a step of points / 100 in whole numbers, but at least 1, with
    // the last point added if the step misses it. For 200 points the step is 2: indices 0 to 198
    // give 100 points, and index 199 makes 101. The id joins the name, the metres cut to a whole
    // number and the count after thinning, not the count received.
    void thinsLinesAndFormsIds_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("distance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kept");
        QTest::newRow("99 points, all kept") << 99 << 1000.0 << "Main St"
                                             << "Main St-1000-99" << 99;
        QTest::newRow("100 points, step 1") << 100 << 1000.0 << "Main St"
                                            << "Main St-1000-100" << 100;
        QTest::newRow("200 points, step 2, last appended") << 200 << 1000.0 << "Main St"
                                                           << "Main St-1000-101" << 101;
        QTest::newRow("1,050 points, step 10") << 1050 << 1000.0 << "Main St"
                                               << "Main St-1000-106" << 106;
        QTest::newRow("41 points, truncated metres") << 41 << 987.6 << "I-75 N"
                                                     << "I-75 N-987-41" << 41;
        // An empty name and an empty line still give an id: 5.9 m is cut to 5, and the parts
        // around it are "" and 0.
        QTest::newRow("no geometry") << 0 << 5.9 << ""
                                     << "-5-0" << 0;
    }
    void thinsLinesAndFormsIds()
    {
        QFETCH(int, points);
        QFETCH(double, distance);
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(int, kept);
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody({{name, 600, distance, points}}));
        server.freeFlow = server.routes;

        auto result = server.fetch();
        QVERIFY(result.has_value());
        const Route &route = result->routes.first();
        QCOMPARE(route.polylineCoordinates.size(), kept);
        QCOMPARE(route.id, id);
        // Calling last() on an empty list is not allowed, so the row without geometry skips this
        // check.
        if (points > 0)
            QCOMPARE(route.polylineCoordinates.last(), straightLine(points).last());
    }

    void thinningPositions()
    {
        const QList<Coordinate> line = straightLine(1050);
        const QList<Coordinate> thinned = MapKitProvider::extractPolyline(line);
        QCOMPARE(thinned.size(), 106);
        // 1050 points give a step of 10, so indices 0 to 1040 supply 105 points. Index 1049 is not
        // a multiple of 10 and comes from the separate append checked below.
        for (int i = 0; i < 105; ++i)
            QCOMPARE(thinned.at(i), line.at(i * 10));
        QCOMPARE(thinned.last(), line.at(1049));

        const QList<Coordinate> two = MapKitProvider::extractPolyline(straightLine(200));
        QCOMPARE(two.at(99), straightLine(200).at(198));
        QCOMPARE(two.at(100), straightLine(200).at(199));
        QVERIFY(MapKitProvider::extractPolyline({}).isEmpty());
    }

    void tinyFastestRouteDividesByOne()
    {
        OsrmServer server;
        QVERIFY(server.start());
        // The fastest route is shorter than one metre, so the divisor used for scaling is raised
        // to 1. The baselines become 8 x 0.4 / 1 = 3.2 and 8 x 2 / 1 = 16; dividing by 0.4 would
        // give 8 and 40.
        server.routes = LocalHttpServer::Response::json(osrmBody({{"a", 10, 0.4}, {"b", 20, 2}}));
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"a", 8, 0.4}}));
        auto result = server.fetch();
        QVERIFY(result.has_value());
        QCOMPARE(result->routes.at(0).normalTravelTime, 8 * 0.4);
        QCOMPARE(result->routes.at(1).normalTravelTime, 16.0);
    }

    void freeFlowCacheLivesOneDayForOnePair()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody({{"a", 1200, 10000}}));
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"a", 900, 10000}}));
        // Returns how many requests one fetch caused, or -1 if it failed or the baseline wasn't
        // 900. Comparing the count therefore also proves that cached and fresh baselines agree.
        auto fetch = [&](Coordinate from, Coordinate to) {
            server.http.clearRequests();
            auto result = server.fetch({}, from, to);
            if (!result || result->routes.first().normalTravelTime != 900)
                return -1;
            return server.http.requestCount();
        };

        QCOMPARE(fetch(kHome, kWork), 2); // cold: routes and the 03:00 measurement
        // One second short of a day the entry still serves; at exactly 86400 s it doesn't. The
        // warm fetch in between must not renew the entry, or the next one would send a single
        // request.
        server.clock.advance(86399s);
        QCOMPARE(fetch(kHome, kWork), 1); // warm
        server.clock.advance(1s);
        QCOMPARE(fetch(kHome, kWork), 2); // a day old: measured again
        QCOMPARE(fetch(kHome, kWork), 1);

        // One entry only: every change of direction measures.
        QCOMPARE(fetch(kWork, kHome), 2);
        // Home to work was measured moments ago, but the entry for the opposite direction has
        // replaced it, so two requests are expected again.
        QCOMPARE(fetch(kHome, kWork), 2);
        QCOMPARE(fetch(kWork, kHome), 2);
    }

    void failedMeasurementLeavesRoutesWithoutBaseline()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody({{"a", 1200, 10000}, {"b", 1500, 12000}}));
        server.freeFlow = LocalHttpServer::Response::json(
            R"({"code":"NoRoute","message":"No route found between points"})", 400);

        auto result = server.fetch();
        QVERIFY(result.has_value());
        // Without a measurement each route's own travel time stands in as its normal time, so the
        // route fetch succeeds and shows no delay.
        QCOMPARE(result->routes.at(0).normalTravelTime, 1200.0);
        QCOMPARE(result->routes.at(1).normalTravelTime, 1500.0);
        QCOMPARE(server.freeFlowRequests(), 1);

        // The clock hasn't moved since the failure, so a second measurement request shows that a
        // failed attempt is not remembered.
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"a", 900, 10000}}));
        result = server.fetch();
        QVERIFY(result.has_value());
        QCOMPARE(server.freeFlowRequests(), 2); // tried again
        QCOMPARE(result->routes.at(0).normalTravelTime, 900.0);
    }

    void failedMeasurementKeepsEarlierEntry()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody({{"a", 1200, 10000}}));
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"a", 900, 10000}}));
        QVERIFY(server.fetch().has_value());

        server.clock.advance(86400s);
        server.freeFlow = LocalHttpServer::Response::json(R"({"message":"Too Many Requests"})", 429);
        auto stale = server.fetch();
        QVERIFY(stale.has_value());
        QCOMPARE(stale->routes.first().normalTravelTime, 1200.0); // expired entry not used

        // 950 differs from the expired 900 and from the fallback of 1200, so the value alone
        // proves that a new measurement was used.
        server.freeFlow = LocalHttpServer::Response::json(osrmBody({{"a", 950, 10000}}));
        auto fresh = server.fetch();
        QVERIFY(fresh.has_value());
        QCOMPARE(fresh->routes.first().normalTravelTime, 950.0);
    }

    void routeFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        // Zero means that the row expects no particular underlying error, and the test then skips
        // those checks.
        QTest::addColumn<int>("directionsCode");
        const int network = int(TrafficProviderError::Kind::network);
        // A successful answer with an empty route list is noRoute, whereas a server reply with the
        // code NoRoute and status 400 is a network error that carries directionsNotFound
        // underneath.
        QTest::newRow("empty answer") << 200 << QByteArray(R"({"code":"Ok","routes":[],"waypoints":[]})")
                                      << int(TrafficProviderError::Kind::noRoute) << 0;
        QTest::newRow("server finds no route")
            << 400 << QByteArray(R"({"code":"NoRoute","message":"Impossible route between points"})")
            << network << DirectionsError::directionsNotFound;
        QTest::newRow("throttled") << 429 << QByteArray(R"({"message":"Too Many Requests"})") << network
                                   << DirectionsError::loadingThrottled;
        QTest::newRow("other server code")
            << 400 << QByteArray(R"({"code":"InvalidValue","message":"Invalid coordinate value."})")
            << network << DirectionsError::serverFailure;
    }
    void routeFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, directionsCode);
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(body, status);
        // The direct measurement at the end asks without alternatives and is answered from
        // freeFlow, so it needs the same failing reply.
        server.freeFlow = server.routes;

        auto result = server.fetch();
        QVERIFY(!result.has_value());
        QCOMPARE(int(result.error().kind()), kind);
        QCOMPARE(server.http.requestCount(), 1); // no measurement after a failed route request
        if (directionsCode) {
            QVERIFY(result.error().underlying().has_value());
            QCOMPARE(result.error().underlying()->domain, QString::fromLatin1(kDirectionsErrorDomain));
            QCOMPARE(result.error().underlying()->code, directionsCode);
        }

        // A direct measurement fails the same way and never touches the cache.
        auto freeFlow = QCoro::waitFor(server.provider->fetchFreeFlowTime(kHome, kWork, {}));
        QVERIFY(!freeFlow.has_value());
        QCOMPARE(int(freeFlow.error().kind()), kind);
    }

    void transportFailureIsNetwork()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes.dropConnection = true;
        auto result = server.fetch();
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind(), TrafficProviderError::Kind::network);
        // A dropped connection has no server answer to interpret, so the underlying error is a URL
        // error and not one from the directions domain used in routeFailures.
        QVERIFY(result.error().underlying()->isUrlError());
    }

    void cancelledCallsEndAsCancellation_data()
    {
        QTest::addColumn<bool>("dropProvider");
        QTest::newRow("caller gives up") << false;
        QTest::newRow("provider goes away") << true;
    }
    void cancelledCallsEndAsCancellation()
    {
        QFETCH(bool, dropProvider);
        OsrmServer server;
        QVERIFY(server.start());
        // The reply has to stay outstanding, otherwise the fetch could finish before it is
        // cancelled.
        server.routes.stall = true;
        CancelToken token;
        auto task = server.provider->fetchRoutes(kHome, kWork, RouteRequestOptions{}, token);
        // Waiting until the request has reached the server makes sure that a call in flight is
        // interrupted, not one that has yet to send anything.
        QVERIFY(server.http.waitForRequests(1));
        // Destroying the provider while its coroutine is suspended must still complete the task
        // with a cancellation error; the token is left untouched in that row.
        if (dropProvider)
            server.provider.reset();
        else
            token.cancel();
        auto result = QCoro::waitFor(task);
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isCancellation());
    }

    void directMeasurementTakesSmallestAndSkipsCache()
    {
        OsrmServer server;
        QVERIFY(server.start());
        server.routes = LocalHttpServer::Response::json(osrmBody({{"a", 1200, 10000}}));
        // The smallest time is neither first in the list nor tied to the shortest distance, so
        // picking the first or the shortest route would give 950 and fail.
        server.freeFlow =
            LocalHttpServer::Response::json(osrmBody({{"x", 950, 1}, {"y", 900, 2}, {"z", 900, 3}}));

        // The second pass would send no request if the first had stored its result, hence the
        // expected count of two.
        for (int i = 0; i < 2; ++i) {
            auto time = QCoro::waitFor(server.provider->fetchFreeFlowTime(kHome, kWork, {}));
            QVERIFY(time.has_value());
            QCOMPARE(*time, 900.0);
        }
        QCOMPARE(server.freeFlowRequests(), 2);
        // The cache was not filled: the route fetch still measures.
        QVERIFY(server.fetch().has_value());
        QCOMPARE(server.freeFlowRequests(), 3);
    }

    void quietDeparture_data()
    {
        // Both times are UTC instants, and the expected one is the next 03:00 on the zone's wall
        // clock, strictly later than the start. Starting exactly at 03:00 therefore gives the
        // following day.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        // New York: EST -5, EDT -4; 2025 changes on 9 March (02:00 -> 03:00) and 2 November (02:00 -> 01:00).
        QTest::newRow("NY 02:59") << QByteArray("America/New_York") << "2025-01-15T07:59:00Z"
                                  << "2025-01-15T08:00:00Z";
        QTest::newRow("NY 03:00:00") << QByteArray("America/New_York") << "2025-01-15T08:00:00Z"
                                     << "2025-01-16T08:00:00Z";
        QTest::newRow("NY 15:00") << QByteArray("America/New_York") << "2025-01-15T20:00:00Z"
                                  << "2025-01-16T08:00:00Z";
        // 06:30Z is 01:30 EST. The clock jumps from 02:00 to 03:00 half an hour later, so 03:00
        // EDT is 07:00Z; adding an hour and a half of wall time would overshoot.
        QTest::newRow("NY spring day 01:30") << QByteArray("America/New_York") << "2025-03-09T06:30:00Z"
                                             << "2025-03-09T07:00:00Z";
        // 04:30Z is 00:30 EDT, but 03:00 comes after the change back to EST and is 08:00Z, three
        // and a half hours away because 01:00 to 02:00 happens twice.
        QTest::newRow("NY autumn day 00:30") << QByteArray("America/New_York") << "2025-11-02T04:30:00Z"
                                             << "2025-11-02T08:00:00Z";
        // Helsinki: EET +2, EEST +3; 2025 changes on 30 March (03:00 -> 04:00) and 26 October (04:00 ->
        // 03:00).
        QTest::newRow("HEL 02:59") << QByteArray("Europe/Helsinki") << "2025-01-15T00:59:00Z"
                                   << "2025-01-15T01:00:00Z";
        QTest::newRow("HEL 03:00:00") << QByteArray("Europe/Helsinki") << "2025-01-15T01:00:00Z"
                                      << "2025-01-16T01:00:00Z";
        QTest::newRow("HEL 15:00") << QByteArray("Europe/Helsinki") << "2025-01-15T13:00:00Z"
                                   << "2025-01-16T01:00:00Z";
        // 00:30Z is 02:30 EET, and 03:00 doesn't exist that day. The expected instant is the end
        // of the gap, 04:00 EEST, which is 01:00Z.
        QTest::newRow("HEL no 03:00, before") << QByteArray("Europe/Helsinki") << "2025-03-30T00:30:00Z"
                                              << "2025-03-30T01:00:00Z";
        QTest::newRow("HEL no 03:00, day before") << QByteArray("Europe/Helsinki") << "2025-03-29T13:00:00Z"
                                                  << "2025-03-30T01:00:00Z";
        // 03:00 occurs at 00:00Z in summer time and again at 01:00Z in winter time; the earlier
        // one is expected.
        QTest::newRow("HEL two 03:00, before") << QByteArray("Europe/Helsinki") << "2025-10-25T23:30:00Z"
                                               << "2025-10-26T00:00:00Z";
        QTest::newRow("HEL two 03:00, day before") << QByteArray("Europe/Helsinki") << "2025-10-25T12:00:00Z"
                                                   << "2025-10-26T00:00:00Z";
        // Once the first 03:00 is reached, the second one an hour later doesn't count, so the
        // answer moves to 03:00 EET on the 27th, 01:00Z.
        QTest::newRow("HEL two 03:00, at first") << QByteArray("Europe/Helsinki") << "2025-10-26T00:00:00Z"
                                                 << "2025-10-27T01:00:00Z";
        QTest::newRow("HEL two 03:00, between") << QByteArray("Europe/Helsinki") << "2025-10-26T00:30:00Z"
                                                << "2025-10-27T01:00:00Z";
    }
    // Checks each row twice: once with the zone taken from the process environment, once with the
    // zone passed in explicitly.
    void quietDeparture()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library reads TZ again here; changing the variable alone might not affect local
        // time conversions.
        tzset();
        const auto start = parseIsoDate(after);
        QVERIFY(start.has_value());
        const QDateTime result = MapKitProvider::nextQuietDeparture(*start);
        // Comes before the comparisons because a failing QCOMPARE returns from the function at
        // once and would skip it.
        qputenv("TZ", oldTz);
        tzset();
        QCOMPARE(formatIsoDate(result), expected);
        QCOMPARE(formatIsoDate(MapKitProvider::nextQuietDeparture(*start, QTimeZone(zone))), expected);
    }

    void quietDepartureWithoutCalendarAnswer()
    {
        // A default-constructed QTimeZone is invalid, so no local 03:00 can be worked out. The
        // fallback is a fixed 43200 s, twelve hours: noon on the 15th gives midnight at the start
        // of the 16th.
        const QDateTime after = QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
        QCOMPARE(MapKitProvider::nextQuietDeparture(after, QTimeZone()), after.addSecs(43200));
    }
};

// Creates a QCoreApplication, which provides the event loop for the network code without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(MapKitProviderTest)
#include "tst_mapkitprovider.moc"
