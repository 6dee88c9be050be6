/*
 * Checks how a MapboxDirectionsProvider turns a fetch into an HTTP request, and the response or
 * the lack of one into a result or a typed error. Before a test function or data row runs, init()
 * starts a local server and builds a client, a fake clock and a provider pointed at that server;
 * cleanup() takes them down. A test sets the server's response with answer(), waits for the fetch,
 * then reads the result and, where it matters, the request the server recorded. Tests that need
 * another key or base URL build their own provider on the shared client.
 */
#include "platform/net/HttpClient.h"
#include "providers/MapboxDirectionsProvider.h"
#include "support/ClosedPort.h"
#include "support/FakeClock.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

#include <QtTest>

#include <cmath>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;
using Kind = TrafficProviderError::Kind;
using namespace std::chrono_literals;

// QTest::addColumn and QFETCH pass values through QVariant, so the type has to be known to the
// meta-type system before a table uses it. The macro must stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The characters beside letters and digits are '.', '-' and '_', which need no percent-escaping,
// so the key can be looked for literally in request targets and error texts.
const QString kKey = QStringLiteral("pk.secret-key_123");
// Latitude comes first here, while the request path puts longitude first, as kCoordinates shows.
// kTiny makes the numbers small enough to be written with an exponent: 0.00001 is expected as
// 1e-05, and the whole value -84.0 keeps its ".0".
const Coordinate kAtlanta{33.7489954, -84.0};
const Coordinate kTiny{-0.000015, 0.00001};
const QByteArray kCoordinates = "-84.0,33.7489954;1e-05,-1.5e-05";

QByteArray routeJson(int duration, const char *summary)
{
    return QByteArray(R"({"duration":)") + QByteArray::number(duration) +
           R"(,"distance":1000,"geometry":"??","legs":[{"summary":")" + summary + R"("}]})";
}

// The slower route is listed first on purpose. A result that starts with "via Fast" therefore
// proves that the routes were sorted and not just passed on.
const QByteArray kTwoRoutes =
    R"({"code":"Ok","routes":[)" + routeJson(700, "Slow") + ',' + routeJson(600, "Fast") + "]}";

QString baseURL(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// No text that may reach a log, a screen or an error report carries the key or a token value.
void verifyNoSecret(const TrafficProviderError &error)
{
    // QVERIFY2 returns from this helper alone, so after a failure recorded here the calling test
    // still runs on to its next line.
    QStringList texts{error.errorDescription()};
    // An underlying error is present for transport failures and may be missing for the other
    // kinds, hence the test before its texts are read.
    if (error.underlying())
        texts << error.underlying()->description << error.underlying()->domain;
    for (const QString &text : texts) {
        QVERIFY2(!text.contains(kKey), qPrintable(text));
        // The parameter name is looked for as well as the key, since its presence would mean that
        // the query part of the request URL had got into the text.
        QVERIFY2(!text.contains(QLatin1String("access_token")), qPrintable(text));
    }
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so recorded
// requests, the set response and a changed timeout do not carry over from one row to the next.
class MapboxDirectionsProviderTest : public QObject {
    Q_OBJECT
private:
    // These three are plain owning pointers, created in init() and deleted in cleanup(). The
    // provider is built on the client and the clock, which fixes the order of destruction.
    LocalHttpServer *m_server = nullptr;
    HttpClient *m_client = nullptr;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<MapboxDirectionsProvider> m_provider;

    // The lambda keeps its own copy of the response because the parameter is gone when later
    // requests come in. One call serves several requests: statuses() fetches routes and then the
    // free-flow time against the same response.
    void answer(LocalHttpServer::Response response)
    {
        m_server->setFallback([response](const LocalHttpServer::Request &) { return response; });
    }

    // QCoro::waitFor runs an event loop until the coroutine has finished, so timers fire while
    // this call blocks; cancelledRequest() depends on that. Options are passed explicitly here,
    // and defaultOptionsAskForThreeRoutesWithAlternatives() covers the call without them.
    std::expected<RouteResult, TrafficProviderError> routes(RouteRequestOptions options = {},
                                                            CancelToken token = {})
    {
        return QCoro::waitFor(m_provider->fetchRoutes(kAtlanta, kTiny, options, token));
    }

private slots:
    void init()
    {
        m_server = new LocalHttpServer;
        // The server has to be started before its port is read for the base URL below.
        QVERIFY(m_server->start());
        m_client = new HttpClient;
        m_clock = new FakeClock;
        m_provider =
            std::make_unique<MapboxDirectionsProvider>(kKey, *m_client, baseURL(m_server->port()), *m_clock);
    }

    void cleanup()
    {
        // The provider was given references to the client and the clock, so it is destroyed while
        // both still exist.
        m_provider.reset();
        delete m_client;
        delete m_clock;
        delete m_server;
    }

    void identity()
    {
        QCOMPARE(m_provider->name(), QStringLiteral("mapbox"));
        QCOMPARE(m_provider->capabilities(), (ProviderCapabilities{true, true}));
        QVERIFY(m_provider->requiresMapboxAttribution());
        // The other tests replace the base URL with a local one, so this is the check that pins
        // the real host.
        QCOMPARE(QString::fromLatin1(kMapboxBaseURL), QStringLiteral("https://api.mapbox.com"));
    }

    void routeRequest_data()
    {
        QTest::addColumn<bool>("alternatives");
        QTest::newRow("with alternatives") << true;
        QTest::newRow("without alternatives") << false;
    }

    void routeRequest()
    {
        QFETCH(bool, alternatives);
        answer(LocalHttpServer::Response::json(kTwoRoutes));
        // The limit of 3 lies above the two routes in the response, so neither is cut off and the
        // flag affects the request alone.
        const auto result = routes(RouteRequestOptions{3, alternatives});
        QVERIFY(result);
        QCOMPARE(result->routes.size(), 2);
        QCOMPARE(result->routes[0].name, QStringLiteral("via Fast"));
        // The time stamp is expected from the injected clock, which makes an exact comparison
        // possible.
        QCOMPARE(result->fetchedAt, m_clock->now());

        QCOMPARE(m_server->requestCount(), 1);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The target is compared byte for byte: the order of the query items, the unescaped commas
        // and semicolon, and the number format all count. A new or reordered parameter has to be
        // changed here too.
        QCOMPARE(request.rawTarget,
                 "/directions/v5/mapbox/driving-traffic/" + kCoordinates +
                     "?access_token=pk.secret-key_123&alternatives=" + (alternatives ? "true" : "false") +
                     "&annotations=congestion,congestion_numeric&geometries=polyline6"
                     "&overview=full");
        QVERIFY(request.body.isEmpty());
    }

    // The service's own code is shown, logged and reported: a service echoing the request must
    // not put the key (of any scope) into those texts, nor an unbounded text.
    void serviceCodeIsBoundedAndKeepsNoKey()
    {
        // This key differs from kKey in its prefix and is given to a provider of its own, so the
        // check does not hang on keys that start with "pk.".
        const QString secretKey = QStringLiteral("sk.eyJ1IjoibWUifQ.secret-part_42");
        MapboxDirectionsProvider provider(secretKey, *m_client, baseURL(m_server->port()), *m_clock);
        // The answer's code holds the key followed by 100,000 filler characters, so one response
        // tests both the replacement of the key and the length limit.
        answer(LocalHttpServer::Response::json(R"({"code":"Bad key )" + secretKey.toUtf8() + ' ' +
                                               QByteArray(100'000, 'x') + R"("})"));
        const auto result = QCoro::waitFor(provider.fetchRoutes(kAtlanta, kTiny, CancelToken()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::apiError);
        QCOMPARE(result.error().apiCode().size(), TrafficProviderError::kMaxApiCodeCharacters);
        QVERIFY(result.error().apiCode().startsWith(QStringLiteral("Bad key [api_key] xxx")));
        // Looking for the last part of the key also catches a text in which just its beginning was
        // replaced.
        QVERIFY(!result.error().errorDescription().contains(QStringLiteral("secret-part")));
        QVERIFY(result.error().errorDescription().size() < 200);
    }

    void defaultOptionsAskForThreeRoutesWithAlternatives()
    {
        QList<QByteArray> five;
        // Durations run from 500 down to 100. Keeping the first three as listed would give 500,
        // 400 and 300, while sorting before the cut gives 100, 200 and 300, which the checks on
        // entries 0 and 2 tell apart.
        for (int i = 5; i >= 1; --i)
            five.append(routeJson(i * 100, "R"));
        answer(LocalHttpServer::Response::json(R"({"code":"Ok","routes":[)" + five.join(',') + "]}"));
        const auto result = QCoro::waitFor(m_provider->fetchRoutes(kAtlanta, kTiny, CancelToken()));
        QVERIFY(result);
        QCOMPARE(result->routes.size(), 3);
        QCOMPARE(result->routes[0].travelTime, 100.0);
        QCOMPARE(result->routes[2].travelTime, 300.0);
        QVERIFY(m_server->requests().first().rawTarget.contains("&alternatives=true&"));
    }

    // The free-flow request uses the profile "driving" in place of "driving-traffic" and asks for
    // no overview. Its answer may therefore lack geometry and legs, as the two bare durations here
    // do.
    void freeFlowRequest()
    {
        answer(
            LocalHttpServer::Response::json(R"({"code":"Ok","routes":[{"duration":900},{"duration":300}]})"));
        const auto seconds = QCoro::waitFor(m_provider->fetchFreeFlowTime(kAtlanta, kTiny, CancelToken()));
        QVERIFY(seconds);
        QCOMPARE(*seconds, 900.0); // the first route, not the shortest
        QCOMPARE(m_server->requests().first().rawTarget,
                 "/directions/v5/mapbox/driving/" + kCoordinates +
                     "?access_token=pk.secret-key_123&overview=false");
    }

    // A key can never add or change a query item.
    void keyIsEscapedInTheQuery()
    {
        // The key holds characters with a meaning in a query. Left as it is, '&' would start a new
        // item, '#' would end the query, and '+' and '%' could be read back as something else.
        const QString key = QStringLiteral("pk.a+b&c=d#e f%");
        MapboxDirectionsProvider provider(key, *m_client, baseURL(m_server->port()), *m_clock);
        answer(LocalHttpServer::Response::json(kTwoRoutes));
        QVERIFY(QCoro::waitFor(provider.fetchFreeFlowTime(kAtlanta, kTiny, CancelToken())));
        const auto &request = m_server->requests().first();
        QCOMPARE(request.rawQuery, QByteArray("access_token=pk.a%2Bb%26c%3Dd%23e%20f%25&overview=false"));
        // Exactly two items remain after decoding, access_token and overview.
        QCOMPARE(request.query.queryItems(QUrl::FullyDecoded).size(), 2);
    }

    void badBaseURL()
    {
        // The bracket of the IPv6 host is not closed, so no valid URL can be built. The failure is
        // still reported as a network error, with badURL underneath, and the request count at the
        // end shows that nothing was sent.
        MapboxDirectionsProvider provider(kKey, *m_client, QStringLiteral("http://[::1"), *m_clock);
        const auto result = QCoro::waitFor(provider.fetchRoutes(kAtlanta, kTiny, CancelToken()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::network);
        QVERIFY(result.error().underlying()->isUrlError(UrlError::badURL));
        const auto freeFlow = QCoro::waitFor(provider.fetchFreeFlowTime(kAtlanta, kTiny, CancelToken()));
        QVERIFY(freeFlow.error().underlying()->isUrlError(UrlError::badURL));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void statuses_data()
    {
        // An empty retryAfterHeader means that the header is not sent. The header's name is a
        // column of its own so that rows can vary its letter case.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfterHeader");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::optional<double>>("seconds");
        const std::optional<double> none;
        QTest::newRow("401") << 401 << QByteArray() << QByteArray() << int(Kind::invalidAPIKey) << none;
        QTest::newRow("403") << 403 << QByteArray() << QByteArray() << int(Kind::invalidAPIKey) << none;
        QTest::newRow("429 without Retry-After")
            << 429 << QByteArray() << QByteArray() << int(Kind::rateLimited) << none;
        QTest::newRow("429 seconds") << 429 << QByteArray("Retry-After") << QByteArray("120")
                                     << int(Kind::rateLimited) << std::optional<double>(120);
        QTest::newRow("429 fraction") << 429 << QByteArray("Retry-After") << QByteArray("1.5")
                                      << int(Kind::rateLimited) << std::optional<double>(1.5);
        QTest::newRow("429 name in lower case") << 429 << QByteArray("retry-after") << QByteArray("30")
                                                << int(Kind::rateLimited) << std::optional<double>(30);
        QTest::newRow("429 exponent") << 429 << QByteArray("RETRY-AFTER") << QByteArray("1e2")
                                      << int(Kind::rateLimited) << std::optional<double>(100);
        // A Retry-After header may also carry a date. The provider reads numbers alone, so a date
        // gives the right kind of error without a waiting time.
        QTest::newRow("429 HTTP date")
            << 429 << QByteArray("Retry-After") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT")
            << int(Kind::rateLimited) << none;
        QTest::newRow("429 words") << 429 << QByteArray("Retry-After") << QByteArray("soon")
                                   << int(Kind::rateLimited) << none;
        // 201 and 204 are in this list, so a success status other than 200 is a failure too. The
        // 201 row even carries a valid route body, which shows that the status is judged before
        // the body.
        for (int status : {201, 204, 301, 304, 400, 404, 413, 422, 500, 503})
            QTest::addRow("%d", status)
                << status << QByteArray() << QByteArray() << int(Kind::httpStatus) << none;
    }

    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfterHeader);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, kind);
        QFETCH(std::optional<double>, seconds);
        // HTTP allows no body with 204 and 304, so these two are sent empty.
        auto response = LocalHttpServer::Response::json(
            status == 204 || status == 304 ? QByteArray() : kTwoRoutes, status);
        if (!retryAfterHeader.isEmpty())
            response.headers.append(std::pair(retryAfterHeader, retryAfter));
        answer(response);

        const auto result = routes();
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind()), kind);
        QCOMPARE(result.error().retryAfter(), seconds);
        if (kind == int(Kind::httpStatus))
            QCOMPARE(result.error().statusCode(), status);
        verifyNoSecret(result.error());

        const auto freeFlow = QCoro::waitFor(m_provider->fetchFreeFlowTime(kAtlanta, kTiny, CancelToken()));
        QVERIFY(!freeFlow);
        QCOMPARE(int(freeFlow.error().kind()), kind);
    }

    // The service's other answers as sent, status and headers included. Its failures "no route"
    // and "no segment" come with status 200; a rate limit is told in X-Rate-Limit-* headers
    // without a Retry-After, so no waiting time is known.
    void serviceAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status"); // for an HTTP status failure
        QTest::addColumn<std::optional<double>>("retryAfter");
        const std::optional<double> none;
        QStringList covered;
        // Each row is keyed by the name of a recorded exchange and remembers that name in covered.
        // The status stays 0 for kinds other than httpStatus, where serviceAnswers() does not
        // compare it.
        const auto row = [&covered](const char *answer, Kind kind, int status = 0,
                                    std::optional<double> retryAfter = std::nullopt) {
            QTest::newRow(answer) << QString::fromLatin1(answer) << int(kind) << status << retryAfter;
            covered.append(QString::fromLatin1(answer));
        };
        row("no route", Kind::noRoute);
        row("no segment", Kind::noRoute);
        row("empty route list", Kind::noRoute);
        row("no match", Kind::apiError);
        row("invalid token", Kind::invalidAPIKey);
        row("token without access", Kind::invalidAPIKey);
        row("profile not found", Kind::httpStatus, 404);
        row("coordinates out of range", Kind::httpStatus, 422);
        row("too many coordinates", Kind::httpStatus, 422);
        row("request too large", Kind::httpStatus, 413);
        row("rate limited", Kind::rateLimited);
        row("rate limited with a retry time", Kind::rateLimited, 0, 45.0);
        row("server error", Kind::httpStatus, 500);
        row("gateway timeout", Kind::httpStatus, 504);
        row("html page with status 200", Kind::decoding);
        row("answer without code", Kind::decoding);

        // The names in the fixture file and in the rows must be the same, whatever their order. An
        // exchange added to the file without a row here makes the comparison fail instead of going
        // untested.
        QStringList listed;
        for (const test::Exchange &exchange :
             test::exchanges(QStringLiteral("mapbox-directions/exchanges.json")))
            listed.append(exchange.name);
        listed.sort();
        covered.sort();
        QCOMPARE(covered, listed);
    }

    void serviceAnswers()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(std::optional<double>, retryAfter);
        answer(test::exchange(QStringLiteral("mapbox-directions/exchanges.json"), name).response());
        const auto result = routes();
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind()), kind);
        if (kind == int(Kind::httpStatus))
            QCOMPARE(result.error().statusCode(), status);
        QCOMPARE(result.error().retryAfter(), retryAfter);
        verifyNoSecret(result.error());
        const auto freeFlow = QCoro::waitFor(m_provider->fetchFreeFlowTime(kAtlanta, kTiny, CancelToken()));
        QVERIFY(!freeFlow);
        QCOMPARE(int(freeFlow.error().kind()), kind);
    }

    // A traffic answer and a free-flow answer as the service sends them.
    void serviceRoutes()
    {
        answer(LocalHttpServer::Response::json(
            test::fixture(QStringLiteral("mapbox-directions/commute-alternatives.json"))));
        const auto result = routes();
        QVERIFY(result);
        QCOMPARE(result->routes.size(), 3);
        QCOMPARE(result->routes[0].travelTime, 438.2);
        // A second answer() replaces the response for the requests that follow, so one provider
        // gets a traffic answer first and a free-flow answer next.
        answer(LocalHttpServer::Response::json(
            test::fixture(QStringLiteral("mapbox-directions/free-flow.json"))));
        const auto seconds = QCoro::waitFor(m_provider->fetchFreeFlowTime(kAtlanta, kTiny, CancelToken()));
        QVERIFY(seconds);
        QCOMPARE(*seconds, 1187.3);
    }

    void unreadableBody()
    {
        answer(LocalHttpServer::Response::text("<html>busy</html>"));
        const auto result = routes();
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::decoding);
        verifyNoSecret(result.error());
    }

    // The whole text has to be a number: a blank on either side or a trailing letter gives no
    // value at all, not the number that could be read up to there. "0x1A" is read as hexadecimal,
    // 1 * 16 + 10 = 26, and "0" gives a value of zero, which differs from none.
    void retryAfterText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        const std::optional<double> none;
        QTest::newRow("whole") << QByteArray("120") << std::optional<double>(120);
        QTest::newRow("fraction") << QByteArray("1.5") << std::optional<double>(1.5);
        QTest::newRow("zero") << QByteArray("0") << std::optional<double>(0);
        QTest::newRow("plus sign") << QByteArray("+5") << std::optional<double>(5);
        QTest::newRow("hexadecimal") << QByteArray("0x1A") << std::optional<double>(26);
        QTest::newRow("leading blank") << QByteArray(" 120") << none;
        QTest::newRow("leading tab") << QByteArray("\t120") << none;
        QTest::newRow("trailing blank") << QByteArray("120 ") << none;
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("trailing letters") << QByteArray("12abc") << none;
        QTest::newRow("comma decimal") << QByteArray("1,5") << none;
        // The length 3 is passed because a QByteArray built from a plain C string would end at the
        // zero byte and hold just "5", a valid number. The literal is split so that the 9 stands
        // clear of the escape.
        QTest::newRow("embedded zero byte") << QByteArray("5\0"
                                                          "9",
                                                          3)
                                            << none;
        QTest::newRow("HTTP date") << QByteArray("Fri, 31 Dec 1999 23:59:59 GMT") << none;
    }

    void retryAfterText()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(MapboxDirectionsProvider::retryAfterSeconds(text), seconds);
    }

    void refusedPort()
    {
        MapboxDirectionsProvider provider(kKey, *m_client, baseURL(tolvane::test::closedLocalPort()),
                                          *m_clock);
        const auto result = QCoro::waitFor(provider.fetchRoutes(kAtlanta, kTiny, CancelToken()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::network);
        QVERIFY(result.error().underlying()->isUrlError(UrlError::cannotConnectToHost));
        QVERIFY(!result.error().isCancellation());
        verifyNoSecret(result.error());
    }

    void stalledServerTimesOut()
    {
        LocalHttpServer::Response stall;
        stall.stall = true;
        answer(stall);
        // The short limit keeps the test quick. It is set on a client that cleanup() deletes, so
        // other tests keep the default.
        m_client->setTimeout(150ms);
        const auto result = routes();
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::network);
        QVERIFY(result.error().underlying()->isUrlError(UrlError::timedOut));
        QVERIFY(!result.error().isCancellation());
        verifyNoSecret(result.error());
    }

    void cancelledRequest()
    {
        LocalHttpServer::Response stall;
        stall.stall = true;
        answer(stall);
        CancelToken token;
        LocalHttpServer *server = m_server;
        // The timer is set before the fetch starts and fires once routes() runs its event loop.
        // The lambda then waits until the server has seen the request, so the cancellation hits a
        // request under way and not one still to be sent. It works on a copy of the token, so the
        // test relies on copies sharing their state.
        QTimer::singleShot(0, server, [server, token] {
            server->waitForRequests(1, 20000);
            token.cancel();
        });
        const auto result = routes({}, token);
        QVERIFY(!result);
        QCOMPARE(result.error().kind(), Kind::network);
        QVERIFY(result.error().underlying()->isUrlError(UrlError::cancelled));
        // A refused port and a timeout are network errors as well; isCancellation() is what sets
        // this case apart from them.
        QVERIFY(result.error().isCancellation());
        verifyNoSecret(result.error());
    }
};

QTEST_GUILESS_MAIN(MapboxDirectionsProviderTest)
#include "tst_mapboxdirectionsprovider.moc"
