#include "platform/net/DirectionsService.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

const Coordinate kFrom{33.749, -84.388};
const Coordinate kTo{34.0232, -84.3616};

} // namespace

class DirectionsServiceTest : public QObject {
    Q_OBJECT
private slots:
    void routeUrl_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<Coordinate>("from");
        QTest::addColumn<Coordinate>("to");
        QTest::addColumn<bool>("alternatives");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default server")
            << DirectionsService::defaultBaseUrl() << kFrom << kTo << true
            << "https://router.project-osrm.org/route/v1/driving/-84.388,33.749;"
               "-84.3616,34.0232?alternatives=true&overview=full&geometries=polyline6&steps=true";
        QTest::newRow("path prefix, trailing slash, no alternatives")
            << QUrl("http://127.0.0.1:5000/routed-car/") << Coordinate{0.00001, -1e-7} << Coordinate{-90, 180}
            << false
            << "http://127.0.0.1:5000/routed-car/route/v1/driving/-0.0000001,0.00001;180,-90"
               "?alternatives=false&overview=full&geometries=polyline6&steps=true";
    }
    void routeUrl()
    {
        QFETCH(QUrl, base);
        QFETCH(Coordinate, from);
        QFETCH(Coordinate, to);
        QFETCH(bool, alternatives);
        QFETCH(QString, expected);
        DirectionsRequest request{from, to, QDateTime::currentDateTimeUtc(), alternatives};
        QCOMPARE(DirectionsService::routeUrl(base, request).toString(QUrl::FullyEncoded), expected);
    }

    void baseUrlFromDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        const QString fallback = QString::fromLatin1(kDefaultDirectionsServerUrl);
        QTest::newRow("absent") << QVariant() << fallback;
        QTest::newRow("own server") << QVariant("https://osrm.example.org/routed-car")
                                    << "https://osrm.example.org/routed-car";
        QTest::newRow("plain http, blanks around")
            << QVariant(" http://127.0.0.1:5000 ") << "http://127.0.0.1:5000";
        QTest::newRow("local file") << QVariant("file:///etc/hosts") << fallback;
        QTest::newRow("no scheme") << QVariant("osrm.example.org") << fallback;
        QTest::newRow("not text") << QVariant(qint64(5)) << fallback;
        QTest::newRow("empty") << QVariant("") << fallback;
        QTest::newRow("plain http on the own network")
            << QVariant("http://192.168.1.20:5000") << "http://192.168.1.20:5000";
        // Credentials would travel with every request and show wherever the address is logged.
        QTest::newRow("user and password") << QVariant("https://me:secret@osrm.example.org") << fallback;
        QTest::newRow("user only") << QVariant("http://me@192.168.1.20:5000") << fallback;
    }
    void baseUrlFromDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        if (stored.isValid())
            QVERIFY(defaults.set(QString::fromLatin1(kDirectionsServerUrlKey), stored));
        QCOMPARE(DirectionsService::baseUrlFrom(defaults).toString(), expected);
    }

    void decodesAlternatives()
    {
        const auto routes =
            DirectionsService::decodeResponse(200, test::fixture("osrm/route-alternatives.json"));
        QVERIFY(routes.has_value());
        QCOMPARE(routes->size(), 2);
        QCOMPARE(routes->at(0).name, QStringLiteral("Harbor Road, Ridge Drive"));
        QCOMPARE(routes->at(0).expectedTravelTime, 1873.1);
        QCOMPARE(routes->at(0).distance, 39270.9);
        QVERIFY(routes->at(0).polyline.startsWith(QStringLiteral("_gnboA~j|h}Cawb@lvG")));
        QVERIFY(routes->at(0).polyline.contains(QStringLiteral("lq\\gkoA"))); // the escaped backslash
        QCOMPARE(routes->at(1).name, QStringLiteral("Lake Avenue, Mill Street"));
        QVERIFY(routes->at(1).polyline.endsWith(u'\\'));
        QVERIFY(routes->at(1).advisoryNotices.isEmpty());
    }

    void decodesAnswerWithoutGeometry()
    {
        // No overview asked for: no geometry at all; each leg with a summary adds its roads.
        const auto routes =
            DirectionsService::decodeResponse(200, test::fixture("osrm/route-without-geometry.json"));
        QVERIFY(routes.has_value());
        QCOMPARE(routes->size(), 1);
        QCOMPARE(routes->first().name, QString::fromUtf8("Østre Ringvei, E6, Strada Statale 36 «del Lago»"));
        QCOMPARE(routes->first().expectedTravelTime, 3605.0);
        QCOMPARE(routes->first().distance, 84120.0);
        QVERIFY(routes->first().polyline.isEmpty());
    }

    // Real answers of the third-party corpus, when it is beside the project.
    void corpusAnswers()
    {
        TOLVANE_SKIP_WITHOUT_CORPUS();
        const auto korea = DirectionsService::decodeResponse(
            200, test::corpusFile("osrm/portugal_to_korea.steps-emptied.json"));
        QVERIFY(korea.has_value());
        QCOMPARE(korea->size(), 1);
        QCOMPARE(korea->first().name, QStringLiteral("京新高速, «Урал»"));
        QCOMPARE(korea->first().expectedTravelTime, 563351.6);
        QCOMPARE(korea->first().distance, 13444776.2);
        QVERIFY(korea->first().polyline.isEmpty());

        // The same route format from the traffic service, two routes with polyline6 geometry.
        const auto alternatives = DirectionsService::decodeResponse(
            200, test::corpusFile("mapbox-directions/directions_v5_multiple_routes.json"));
        QVERIFY(alternatives.has_value());
        QCOMPARE(alternatives->size(), 2);
        QCOMPARE(alternatives->at(0).name, QStringLiteral("West Taylor Street, The Alameda"));
        QCOMPARE(alternatives->at(0).expectedTravelTime, 420.136);
        QCOMPARE(alternatives->at(1).distance, 3910.117);
        QVERIFY(alternatives->at(1).polyline.startsWith(QStringLiteral("eokffA~dcogF")));

        // Every error the server's source can send, from the corpus's list.
        const QJsonArray entries =
            QJsonDocument::fromJson(test::corpusFile("osrm/assembled-error-bodies.json"))
                .object()
                .value("entries")
                .toArray();
        QVERIFY(entries.size() >= 10);
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const int status = entry.value("status").toInt();
            const QString serverCode = entry.value("code").toString();
            QByteArray body = entry.value("body_verbatim").toString().toUtf8();
            if (body.isEmpty())
                body = QJsonDocument(
                           QJsonObject{{"code", serverCode}, {"message", entry.value("message_template")}})
                           .toJson(QJsonDocument::Compact);
            int code = DirectionsError::serverFailure;
            if (serverCode == "NoRoute" || serverCode == "NoSegment")
                code = DirectionsError::directionsNotFound;
            else if (status == 429)
                code = DirectionsError::loadingThrottled;
            const auto routes = DirectionsService::decodeResponse(status, body);
            QVERIFY2(!routes.has_value(), body.constData());
            QCOMPARE(routes.error().code, code);
        }
    }

    // Route lines and names read exactly as written, however their backslashes are escaped, also
    // in answers that hold the DEL character themselves.
    void textsReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("secondSummary");
        QTest::addColumn<QString>("expectedName");
        const QString del(QChar(char16_t(0x7f)));
        QTest::newRow("backslashes only") << QByteArray(R"("z")") << QStringLiteral("x\\y, z");
        QTest::newRow("an escaped DEL too") << QByteArray("\"\\u007f\"") << QStringLiteral("x\\y, ") + del;
        QTest::newRow("a raw DEL too") << QByteArray("\"\x7f\"") << QStringLiteral("x\\y, ") + del;
    }

    void textsReadAsWritten()
    {
        QFETCH(QByteArray, secondSummary);
        QFETCH(QString, expectedName);
        // The line is a\b\\c"\ with every backslash escaped, one of them as \u005c.
        const QByteArray body = "{\"code\":\"Ok\",\"routes\":[{\"duration\":1,\"distance\":2,"
                                "\"geometry\":\"a\\\\b\\\\\\\\c\\\"\\u005c\","
                                "\"legs\":[{\"summary\":\"x\\\\y\"},{\"summary\":" +
                                secondSummary + "}]}]}";
        const auto routes = DirectionsService::decodeResponse(200, body);
        QVERIFY(routes.has_value());
        QCOMPARE(routes->first().polyline, QStringLiteral("a\\b\\\\c\"\\"));
        QCOMPARE(routes->first().name, expectedName);
    }

    void serverErrors_data()
    {
        QTest::addColumn<QString>("answer"); // in osrm/exchanges.json; empty: `body` below
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QStringList covered;
        const auto row = [&covered](const char *answer, int code) {
            QTest::newRow(answer) << QString::fromLatin1(answer) << 0 << QByteArray() << code;
            covered.append(QString::fromLatin1(answer));
        };
        // The server sends every failure with status 400; what it says decides.
        row("impossible route", DirectionsError::directionsNotFound);
        row("no route found", DirectionsError::directionsNotFound);
        row("no segment", DirectionsError::directionsNotFound);
        row("no route with status 200", DirectionsError::directionsNotFound);
        for (const char *answer :
             {"malformed address", "malformed query", "invalid coordinate", "invalid options",
              "too many alternatives", "unknown service", "bad gateway"})
            row(answer, DirectionsError::serverFailure);
        row("rate limited by the front end", DirectionsError::loadingThrottled);
        row("html page with status 200", DirectionsError::decodingFailed);
        QTest::newRow("200 not ok") << QString() << 200 << QByteArray(R"({"code":"TooBig"})")
                                    << int(DirectionsError::serverFailure);
        QTest::newRow("200 route without duration")
            << QString() << 200 << QByteArray(R"({"code":"Ok","routes":[{"distance":5}]})")
            << int(DirectionsError::decodingFailed);
        QTest::newRow("200 geometry of another format")
            << QString() << 200
            << QByteArray(
                   R"({"code":"Ok","routes":[{"distance":5,"duration":4,"geometry":{"type":"LineString"}}]})")
            << int(DirectionsError::decodingFailed);

        // Every failure answer of the fixture has its row.
        QStringList listed;
        for (const test::Exchange &exchange : test::exchanges("osrm/exchanges.json"))
            listed.append(exchange.name);
        listed.sort();
        covered.sort();
        QCOMPARE(covered, listed);
    }

    void serverErrors()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        if (!answer.isEmpty()) {
            const test::Exchange exchange = test::exchange("osrm/exchanges.json", answer);
            status = exchange.status;
            body = exchange.body;
        }
        const auto routes = DirectionsService::decodeResponse(status, body);
        QVERIFY(!routes.has_value());
        QCOMPARE(routes.error().domain, QString::fromLatin1(kDirectionsErrorDomain));
        QCOMPARE(routes.error().code, code);
        // Fixed texts only: never the server's message, which may quote the request.
        QVERIFY(!routes.error().description.isEmpty());
        QVERIFY(!routes.error().description.contains("segment"));
        QVERIFY(!routes.error().description.contains("Impossible"));
    }

    void emptyRouteListIsEmptyAnswer()
    {
        const auto routes =
            DirectionsService::decodeResponse(200, R"({"code":"Ok","routes":[],"waypoints":[]})");
        QVERIFY(routes.has_value());
        QVERIFY(routes->isEmpty());
    }

    void calculateAgainstServer()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        const QUrl base = server.url("/osrm");
        const DirectionsRequest request{kFrom, kTo, QDateTime::currentDateTimeUtc(), true};
        server.setRoute(
            DirectionsService::routeUrl(base, request).path(),
            LocalHttpServer::Response::json(R"({"code":"Ok","routes":[{"duration":60,"distance":900,
                            "geometry":"","legs":[{"summary":"Main St"}]}]})"));
        HttpClient http;
        DirectionsService service(http, base);

        const auto routes = QCoro::waitFor(service.calculate(request, {}));
        QVERIFY(routes.has_value());
        QCOMPARE(routes->size(), 1);
        QCOMPARE(routes->first().name, QStringLiteral("Main St"));
        QCOMPARE(server.requestCount(), 1);
        const auto &recorded = server.requests().first();
        QCOMPARE(recorded.path, QStringLiteral("/osrm/route/v1/driving/-84.388,33.749;-84.3616,34.0232"));
        QCOMPARE(recorded.query.queryItemValue("alternatives"), QStringLiteral("true"));
        QCOMPARE(recorded.query.queryItemValue("overview"), QStringLiteral("full"));
        QCOMPARE(recorded.query.queryItemValue("geometries"), QStringLiteral("polyline6"));
        QVERIFY(!recorded.query.hasQueryItem("depart")); // the server has no traffic model
        QCOMPARE(recorded.header("User-Agent"), HttpClient::userAgent());
    }

    void transportFailuresPassThrough()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response drop;
        drop.dropConnection = true;
        server.setFallback([drop](const LocalHttpServer::Request &) { return drop; });
        HttpClient http;
        DirectionsService service(http, server.url("/"));
        const auto routes = QCoro::waitFor(service.calculate(DirectionsRequest{kFrom, kTo, {}, false}, {}));
        QVERIFY(!routes.has_value());
        QVERIFY(routes.error().isUrlError());

        CancelToken cancelled;
        cancelled.cancel();
        const auto none =
            QCoro::waitFor(service.calculate(DirectionsRequest{kFrom, kTo, {}, false}, cancelled));
        QVERIFY(!none.has_value());
        QVERIFY(none.error().isUrlError(UrlError::cancelled));
    }
};

QTEST_GUILESS_MAIN(DirectionsServiceTest)
#include "tst_directionsservice.moc"
