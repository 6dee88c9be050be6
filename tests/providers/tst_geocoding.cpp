/*
 * Runs forward and reverse geocoding against an HTTP server on this machine and checks the query
 * sent, the parsed result and the diagnostics recorded on failure. Most tests build a Fixture,
 * give a route its canned answer, wait for the service's task and then read the server's request
 * log. The fixture's throttle runs on a fake clock, so a test that makes several calls has to
 * advance that clock by a second between them. Address formatting and the naming of error kinds
 * are static functions, tested from tables without a server.
 */
#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "platform/system/PositionSource.h"
#include "providers/GeocodingService.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QtTest>

using namespace tolvane;
using test::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

// Returns just the body of a stored payload, for tests that answer with the default status.
// answer() is for those that need the recorded status as well.
QByteArray place(const QString &name)
{
    return test::fixture(QStringLiteral("nominatim/") + name);
}

test::Exchange answer(const QString &name)
{
    return test::exchange(QStringLiteral("nominatim/exchanges.json"), name);
}

// The service is declared last and so destroyed first, while the client, clock and throttle it was
// built with still exist. Keep it below them.
struct Fixture {
    LocalHttpServer server;
    HttpClient http;
    test::FakeClock clock;
    RequestThrottle throttle{1s};
    std::unique_ptr<GeocodingService> service;

    Fixture()
    {
        // The server has to be running before the service is built, because the service gets the
        // server's URL at construction. That is why the service sits in a pointer filled here and
        // not in a plain member.
        server.start();
        service = std::make_unique<GeocodingService>(http, server.url(""), clock, throttle);
    }
    QString decodedQuery(int index, const QString &key) const
    {
        // Full decoding turns percent escapes back into characters, so tests compare with the text
        // the caller passed. The index must be below the number of requests received, since at()
        // doesn't tolerate one out of range.
        return server.requests().at(index).query.queryItemValue(key, QUrl::FullyDecoded);
    }
};

// Runs an event loop until the task ends, which lets the local server answer in the same thread.
// It doesn't move the fake clock: waiting here for a call that the throttle holds back would not
// return.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class GeocodingTest : public QObject {
    Q_OBJECT
private slots:
    void forwardSendsTheAddressAsTyped()
    {
        Fixture f;
        f.server.setRoute("/search", LocalHttpServer::Response::json(place("search-jsonv2.json")));
        DiagnosticsRecorder recorder;
        // The input is chosen to break careless query building: an unescaped & would end the
        // parameter, + can be read as a space, and the outer blanks show that the address isn't
        // trimmed before it is sent.
        const auto result = wait(f.service->geocode(QStringLiteral("  Lindower Str. 18 & more = +1  ")));
        QVERIFY(result.has_value());
        QCOMPARE(result->latitude, 59.9138204);
        QCOMPARE(result->longitude, 10.7522454);
        QCOMPARE(f.server.requestCount(), 1);
        QCOMPARE(f.decodedQuery(0, "q"), QStringLiteral("  Lindower Str. 18 & more = +1  "));
        QCOMPARE(f.decodedQuery(0, "format"), QStringLiteral("jsonv2"));
        // Looking up one value would hide a parameter sent twice, so the occurrences are counted.
        QCOMPARE(f.server.requests().at(0).query.allQueryItemValues("format").size(), 1);
        QVERIFY(f.server.requests().at(0).header("User-Agent").startsWith("Tolvane/"));
        // Success leaves no event behind; just failures are reported.
        QVERIFY(recorder.events.isEmpty());
    }

    // Each row gives the call's direction, the server's behaviour and the expected traces. "kind"
    // is the reason written to the log line and the event, "capturedKind" the name under which an
    // error is captured, and "requests" the number that reach the server.
    void failures_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("capturedKind"); // empty: nothing captured
        QTest::addColumn<int>("requests");

        // The route would give a well-formed empty list, so zero requests is what shows that a
        // blank address is turned away before anything is sent.
        QTest::newRow("blank address")
            << false << "   \n\t" << 200 << QByteArray("[]") << false << "empty_input"
            << "" << 0;
        const test::Exchange nothing = answer("search: nothing found");
        QTest::newRow("empty answer")
            << false << "Nowhere" << nothing.status << nothing.body << false << "no_results"
            << "" << 1;
        // A latitude that isn't a number counts as no result, not as a bad answer, and nothing is
        // captured. Compare the "garbage" row, where the body isn't JSON at all: that is a network
        // failure and is captured.
        QTest::newRow("place without location")
            << false << "Nowhere" << 200 << QByteArray(R"([{"lat":"x"}])") << false << "no_results"
            << "" << 1;
        // Every refusal of the server is a network failure, whatever its status and body.
        for (const char *name : {"missing parameter", "blocked", "rate limited", "maintenance"}) {
            const test::Exchange refusal = answer(QString::fromLatin1(name));
            QTest::addRow("server: %s", name)
                << false << "Somewhere" << refusal.status << refusal.body << false << "network"
                << "geocode_network" << 1;
        }
        const test::Exchange maintenance = answer("maintenance");
        QTest::newRow("reverse: maintenance")
            << true << "" << maintenance.status << maintenance.body << false << "reverse_network"
            << "geocode_reverse_network" << 1;
        QTest::newRow("garbage") << false << "Somewhere" << 200 << QByteArray("<html>") << false << "network"
                                 << "geocode_network" << 1;
        // The status and body are placeholders here, because the server is stopped before the
        // call. No request reaches it, hence the 0, but the failure is still captured as a network
        // error.
        QTest::newRow("refused") << false << "Somewhere" << 200 << QByteArray() << true << "network"
                                 << "geocode_network" << 0;
        const test::Exchange unknownPlace = answer("reverse: nothing found");
        // Finding nothing is captured in this direction, whereas the forward "empty answer" row
        // captures nothing.
        QTest::newRow("reverse nothing found")
            << true << "" << unknownPlace.status << unknownPlace.body << false << "reverse_no_results"
            << "geocode_reverse_no_results" << 1;
        QTest::newRow("reverse refused") << true << "" << 200 << QByteArray() << true << "reverse_network"
                                         << "geocode_reverse_network" << 0;
        // The answer is valid and has an address, but a country alone gives no line to show. It
        // gets the same kind as the row before, yet without a captured error.
        QTest::newRow("reverse without address parts")
            << true << "" << 200 << QByteArray(R"({"lat":"1.0","lon":"2.0","address":{"country":"X"}})")
            << false << "reverse_no_results"
            << "" << 1;
    }
    void failures()
    {
        QFETCH(bool, reverse);
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refuse);
        QFETCH(QString, kind);
        QFETCH(QString, capturedKind);
        QFETCH(int, requests);

        Fixture f;
        LocalHttpServer::Response response = LocalHttpServer::Response::json(body, status);
        f.server.setRoute(reverse ? "/reverse" : "/search", response);
        // The service keeps the URL it was built with, so after the stop its connection attempt
        // fails. Stopping must come after the fixture has built the service.
        if (refuse)
            f.server.stop();
        // Created after the setup, so what it holds comes from the one call below.
        DiagnosticsRecorder recorder;
        bool failed = false;
        if (reverse) {
            const auto result = wait(f.service->reverseGeocode(Coordinate{1.0, 2.0}));
            // Callers get the same error kind in both directions and for every row; the finer
            // reason is visible in the diagnostics alone. error() may be read only when there is
            // no value, so !result has to be tested first.
            failed = !result && result.error().kind() == TrafficProviderError::Kind::geocodingFailed;
        } else {
            const auto result = wait(f.service->geocode(address));
            failed = !result && result.error().kind() == TrafficProviderError::Kind::geocodingFailed;
        }
        QVERIFY(failed);
        QCOMPARE(f.server.requestCount(), requests);
        // Comparing the whole filtered list checks two things at once: the line's exact text, and
        // that a failure is logged once.
        QCOMPARE(recorder.lines().filter("geocode failed"), QStringList{"geocode failed kind=" + kind});
        // A captured error sends its own "error_occurred" besides.
        QCOMPARE(recorder.eventNames().count(QStringLiteral("error_occurred")),
                 capturedKind.isEmpty() ? 0 : 1);
        // A captured failure also adds "error_occurred" to the same list, so the events are picked
        // by name before they are counted.
        QList<DiagnosticsRecorder::Event> geocodeEvents;
        for (const DiagnosticsRecorder::Event &event : recorder.events) {
            if (event.name == QStringLiteral("geocode_failed"))
                geocodeEvents.append(event);
        }
        QCOMPARE(geocodeEvents.size(), 1);
        QCOMPARE(geocodeEvents.first().properties.value("kind"), kind);
        if (capturedKind.isEmpty()) {
            QVERIFY(recorder.errors.isEmpty());
        } else {
            QCOMPARE(recorder.errors.size(), 1);
            // The captured name is more specific than the logged one: "network" is captured as
            // "geocode_network", "reverse_network" as "geocode_reverse_network".
            QCOMPARE(recorder.errors.first().kind, std::optional(capturedKind));
            QCOMPARE(recorder.errors.first().category, LogCategory::network);
        }
    }

    void reverseFormatsTheFirstPlace_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        // House number and road are joined by a space and the other parts by commas: "7" and "Am
        // Mühlbach" become "7 Am Mühlbach", followed by the village and the state.
        QTest::newRow("house, road, village, state")
            << "reverse-jsonv2.json" << QString::fromUtf8("7 Am Mühlbach, Unterwössen, Bayern");
        // A missing state is left out, and the county doesn't take its place. The town fills the
        // position that the village has in the row above.
        QTest::newRow("pedestrian street and town, a county but no state")
            << "reverse-town-without-state.json"
            << "Strandgata, Hamar";
    }
    void reverseFormatsTheFirstPlace()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        Fixture f;
        f.server.setRoute("/reverse", LocalHttpServer::Response::json(place(file)));
        // The server answers by route, whatever the coordinates, so these values matter just for
        // the query checks below.
        const auto result = wait(f.service->reverseGeocode(Coordinate{-34.44076, -58.70521}));
        QVERIFY(result.has_value());
        QCOMPARE(*result, line);
        // The coordinates must go out as plain decimals with their sign and digits intact;
        // rounding or an exponent would ask for another place.
        QCOMPARE(f.decodedQuery(0, "lat"), QStringLiteral("-34.44076"));
        QCOMPARE(f.decodedQuery(0, "lon"), QStringLiteral("-58.70521"));
        QCOMPARE(f.decodedQuery(0, "addressdetails"), QStringLiteral("1"));
    }

    // Both output formats: numbers as text, ids as numbers or as text.
    void forwardReadsThePlace_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Coordinate>("expected");
        QTest::newRow("jsonv2") << "search-jsonv2.json" << Coordinate{59.9138204, 10.7522454};
        QTest::newRow("older json output")
            << "search-json-older.json" << Coordinate{-33.8700784, 151.2070052};
    }
    void forwardReadsThePlace()
    {
        QFETCH(QString, file);
        QFETCH(Coordinate, expected);
        Fixture f;
        f.server.setRoute("/search", LocalHttpServer::Response::json(place(file)));
        const auto result = wait(f.service->geocode(QStringLiteral("somewhere")));
        QVERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    // The service's documentation examples and literal answers, when the corpus is beside the project.
    void corpusAnswers()
    {
        TOLVANE_SKIP_WITHOUT_CORPUS();
        const auto corpus = [](const char *name) {
            return test::corpusFile(QStringLiteral("nominatim/") + name);
        };
        Fixture f;
        f.server.setRoute("/search",
                          LocalHttpServer::Response::json(corpus("search-jsonv2-addressdetails.docs.json")));
        const auto found = wait(f.service->geocode(QStringLiteral("Lindower Str. 18")));
        QVERIFY(found.has_value());
        QCOMPARE(found->latitude, 52.54274275);
        QCOMPARE(found->longitude, 13.36690305710228);

        f.server.setRoute("/reverse", LocalHttpServer::Response::json(corpus("reverse-jsonv2.docs.json")));
        // The reverse call shares the throttle with the search before it, so the clock must move a
        // full second first. Without this line the wait below would not end. The same holds for
        // each later advance in this test.
        f.clock.advance(1s);
        const auto line = wait(f.service->reverseGeocode(Coordinate{-34.44076, -58.70521}));
        QVERIFY(line.has_value());
        QCOMPARE(*line, QString::fromUtf8("Autopista Pedro Eugenio Aramburu, El Triángulo, Buenos Aires"));

        f.server.setRoute("/search", LocalHttpServer::Response::json(corpus("assembled-search-empty.json")));
        f.clock.advance(1s);
        QVERIFY(!wait(f.service->geocode(QStringLiteral("Nowhere"))).has_value());
        f.server.setRoute("/reverse", LocalHttpServer::Response::json(corpus("reverse-no-result.json")));
        f.clock.advance(1s);
        QVERIFY(!wait(f.service->reverseGeocode(Coordinate{0, 0})).has_value());
        f.server.setRoute("/search",
                          LocalHttpServer::Response::json(corpus("assembled-api-error.json"), 400));
        f.clock.advance(1s);
        QVERIFY(!wait(f.service->geocode(QStringLiteral("Somewhere"))).has_value());
        // Two successes, two empty answers and one refusal with status 400 make five calls, and
        // each reached the server exactly once: no failed call is retried and no answer comes from
        // a cache.
        QCOMPARE(f.server.requestCount(), 5);
    }

    // The parts are, in order, house number, street, city and state. A row can't hold a missing
    // optional in a string list, so a dash stands for it.
    void formatAddress_data()
    {
        QTest::addColumn<QStringList>("parts"); // "-" = missing
        QTest::addColumn<QString>("expected");  // "-" = none
        QTest::newRow("all") << QStringList{"12", "Elm Row", "Linden", "North"}
                             << "12 Elm Row, Linden, North";
        QTest::newRow("city only") << QStringList{"-", "-", "Linden", "-"} << "Linden";
        QTest::newRow("street and state") << QStringList{"-", "Elm Row", "-", "North"} << "Elm Row, North";
        QTest::newRow("number alone") << QStringList{"12", "-", "-", "-"} << "12";
        // Each part is trimmed before it is judged. " 12\n" and "  Elm Row " give "12 Elm Row",
        // the blank city drops out together with its comma, and "North " loses its trailing space.
        QTest::newRow("trimmed") << QStringList{" 12\n", "  Elm Row ", " ", "North "} << "12 Elm Row, North";
        // Missing, empty and blank parts count alike. When none is left the result is no value,
        // not an empty string.
        QTest::newRow("nothing") << QStringList{"-", "", "  ", "\n"} << "-";
    }
    void formatAddress()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        auto part = [&](int i) { return parts[i] == "-" ? std::nullopt : std::optional(parts[i]); };
        const auto result = GeocodingService::formatAddress(part(0), part(1), part(2), part(3));
        // An absent result is turned into the same dash that the table uses, so one comparison
        // covers both outcomes.
        QCOMPARE(result.value_or("-"), expected);
    }

    void errorKinds_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("kind");
        const QString cl = QString::fromLatin1(kGeocoderErrorDomain);
        QTest::newRow("network") << cl << 2 << "network";
        QTest::newRow("no result") << cl << 8 << "no_results";
        QTest::newRow("partial") << cl << 9 << "partial_result";
        QTest::newRow("cancelled") << cl << 10 << "cancelled";
        // A code in the geocoder's domain without a name of its own keeps its number in the kind:
        // 1 gives "cl_1".
        QTest::newRow("other") << cl << 1 << "cl_1";
        // The domain is looked at before the code: 2 means "network" in the geocoder's domain, but
        // in this and the next row the same 2 comes from another domain and gives "unknown".
        QTest::newRow("foreign") << QString::fromLatin1(kUrlErrorDomain) << 2 << "unknown";
        QTest::newRow("a position error") << QString::fromLatin1(kLocationErrorDomain) << 2 << "unknown";
    }
    void errorKinds()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, kind);
        QCOMPARE(GeocodingService::geocodeErrorKind(Error(domain, code)), kind);
    }

    void requestsAreSpacedByASecond()
    {
        Fixture f;
        f.server.setRoute("/search", LocalHttpServer::Response::json(place("search-jsonv2.json")));
        // Both calls are started before either is waited for, so the second has to queue behind
        // the first. The clock stands still until the test moves it.
        auto first = f.service->geocode(QStringLiteral("one"));
        auto second = f.service->geocode(QStringLiteral("two"));
        QVERIFY(f.server.waitForRequests(1));
        // Real time, not the fake clock: it gives a request sent too early the chance to arrive
        // and fail the next check.
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), 1);
        // 999 ms must still hold the second request back; the 1 ms further down completes the
        // second and lets it go.
        f.clock.advance(999ms);
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), 1);
        f.clock.advance(1ms);
        QVERIFY(f.server.waitForRequests(2));
        QVERIFY(wait(std::move(first)).has_value());
        QVERIFY(wait(std::move(second)).has_value());
        // The query at index 1 shows that the waiting call kept its place and its own address.
        QCOMPARE(f.decodedQuery(1, "q"), QStringLiteral("two"));
    }

    void configuredServer()
    {
        // Compares the address alone; nothing is sent to the public server.
        QCOMPARE(Geocoder::defaultBaseUrl(), QUrl("https://nominatim.openstreetmap.org"));
    }
};

QTEST_GUILESS_MAIN(GeocodingTest)
#include "tst_geocoding.moc"
