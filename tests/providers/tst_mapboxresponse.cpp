/*
 * Checks how the body of a directions answer becomes routes, incidents, a free-flow time or a
 * typed error, without any network. Bodies are either put together by okBody() and route() or read
 * from fixtures, then handed to MapboxDirectionsResponse::decode for the strictness of the JSON
 * reading, or to the provider's static routeResult() and freeFlowTime() for the conversion. The
 * made-up bodies isolate one rule at a time; the fixtures and the optional corpus show the rules
 * acting together. The tests share constants but no changing state, so their order does not
 * matter.
 */
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MapboxDirectionsResponse.h"
#include "providers/Polyline6.h"
#include "support/Fixtures.h"
#include "support/PolylineEncoder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtTest>

using namespace tolvane;
using tolvane::test::encodePolyline6;
using Kind = TrafficProviderError::Kind;

namespace {

QByteArray fixture(const QString &name)
{
    return test::fixture(QStringLiteral("mapbox-directions/") + name);
}

// Corpus files may be absent, so call this after TOLVANE_SKIP_WITHOUT_CORPUS() in the same test.
QByteArray corpusFixture(const QString &name)
{
    return test::corpusFile(QStringLiteral("mapbox-directions/") + name);
}

// The test is for a missing number, not for a zero: a segment with the number 0 counts as
// measured.
qsizetype unmeasured(const QList<CongestionSegment> &segments)
{
    return std::count_if(segments.begin(), segments.end(),
                         [](const CongestionSegment &s) { return !s.numeric; });
}

// A route answer around the given route objects.
QByteArray okBody(const QList<QByteArray> &routes)
{
    return R"({"code":"Ok","routes":[)" + routes.join(',') + "]}";
}

// One route; `legs` is the JSON list of its legs.
QByteArray route(double duration, const QByteArray &legs = "[{}]",
                 const QString &geometry = QStringLiteral("??"), double distance = 1000)
{
    // Seventeen significant digits let a double be read back as exactly the same value, so tests
    // can compare distances and durations without a tolerance. The geometry goes in unescaped and
    // must not hold a quote or a backslash; escapedTexts() builds its own body for that case.
    return QByteArray(R"({"duration":)") + QByteArray::number(duration, 'g', 17) + R"(,"distance":)" +
           QByteArray::number(distance, 'g', 17) + R"(,"geometry":")" + geometry.toUtf8() + R"(","legs":)" +
           legs + "}";
}

// For bodies that must convert. The helper returns a value and so cannot use QVERIFY; qFatal ends
// the whole test program instead, with the error's text. The fetch time is left null because
// callers of this helper do not look at it.
RouteResult convert(const QByteArray &body, int maxRoutes = 3)
{
    auto result = MapboxDirectionsProvider::routeResult(body, maxRoutes, QDateTime());
    if (!result)
        qFatal("unexpected failure: %s", qPrintable(result.error().errorDescription()));
    return *result;
}

// The numbers are millionths of a degree, so the points are (1.0, 2.0), (1.5, 2.5) and (2.0, 3.0)
// at indexes 0, 1 and 2. All differ, so an incident's location tells which index was used.
const QString kLineA =
    encodePolyline6({{1'000'000, 2'000'000}, {1'500'000, 2'500'000}, {2'000'000, 3'000'000}});
// One point, far from kLineA. An incident placed on the wrong route's line would show up by its
// location.
const QString kLineB = encodePolyline6({{-1'000'000, -2'000'000}});

} // namespace

class MapboxResponseTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is one body and whether it can be decoded at all. Most rows change a single thing
    // in a valid answer, so a failing row points at the rule it names. Whether a decoded answer is
    // usable is a separate question, covered by responseCodes().
    void decodingStrictness_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");

        const QByteArray good = route(600);
        QTest::newRow("minimal") << okBody({good}) << true;
        QTest::newRow("no code") << QByteArray(R"({"routes":[]})") << false;
        QTest::newRow("code null") << QByteArray(R"({"code":null})") << false;
        QTest::newRow("code a number") << QByteArray(R"({"code":1})") << false;
        // A code is required but routes are not: failure answers such as NoSegment come without
        // them. A null list is treated like a missing one, while a value of another type is an
        // error.
        QTest::newRow("code without routes") << QByteArray(R"({"code":"Ok"})") << true;
        QTest::newRow("routes null") << QByteArray(R"({"code":"Ok","routes":null})") << true;
        QTest::newRow("routes an object") << QByteArray(R"({"code":"Ok","routes":{}})") << false;
        // One malformed route makes the whole answer fail, even beside a complete one; it is not
        // skipped.
        QTest::newRow("route without legs beside a complete one")
            << okBody({good, R"({"duration":1,"distance":1,"geometry":""})"}) << false;
        QTest::newRow("legs empty") << okBody({route(600, "[]")}) << true;
        QTest::newRow("duration missing") << okBody({R"({"distance":1,"geometry":"","legs":[]})"}) << false;
        QTest::newRow("duration as text")
            << okBody({R"({"duration":"6","distance":1,"geometry":"","legs":[]})"}) << false;
        // Null stands for "not given" in optional fields, here the typical duration.
        QTest::newRow("duration_typical null")
            << okBody({R"({"duration":6,"duration_typical":null,"distance":1,"geometry":"","legs":[]})"})
            << true;
        QTest::newRow("geometry an object")
            << okBody({R"({"duration":6,"distance":1,"geometry":{"type":"LineString"},"legs":[]})"}) << false;
        // Null is allowed among the numbers, where it means that a section has no measurement. It
        // is not allowed among the congestion words, as a later row shows.
        QTest::newRow("numeric congestion with nulls")
            << okBody({route(6, R"([{"annotation":{"congestion_numeric":[1,null,3]}}])")}) << true;
        QTest::newRow("numeric congestion with a text")
            << okBody({route(6, R"([{"annotation":{"congestion_numeric":[1,"2"]}}])")}) << false;
        QTest::newRow("numeric congestion with a fraction")
            << okBody({route(6, R"([{"annotation":{"congestion_numeric":[1.5]}}])")}) << false;
        QTest::newRow("congestion word null")
            << okBody({route(6, R"([{"annotation":{"congestion":["low",null]}}])")}) << false;
        QTest::newRow("annotation a list") << okBody({route(6, R"([{"annotation":[]}])")}) << false;
        QTest::newRow("summary null") << okBody({route(6, R"([{"summary":null}])")}) << true;
        QTest::newRow("summary a number") << okBody({route(6, R"([{"summary":5}])")}) << false;
        QTest::newRow("incident without keys") << okBody({route(6, R"([{"incidents":[{}]}])")}) << true;
        QTest::newRow("incident closed as text")
            << okBody({route(6, R"([{"incidents":[{"closed":"true"}]}])")}) << false;
        QTest::newRow("incident road names with a number")
            << okBody({route(6, R"([{"incidents":[{"affected_road_names":["A",1]}]}])")}) << false;
        // 9223372036854775807 is the largest signed 64-bit value. As a double it would round up to
        // the same number as the next row's, so accepting this one and refusing that one shows
        // that indexes are read as integers with a range check.
        QTest::newRow("incident index at the 64-bit limit")
            << okBody({route(6, R"([{"incidents":[{"geometry_index_start":9223372036854775807}]}])")})
            << true;
        QTest::newRow("incident index past the 64-bit limit")
            << okBody({route(6, R"([{"incidents":[{"geometry_index_start":9223372036854775808}]}])")})
            << false;
        // The value decides, not the spelling: 2.0 is the whole number 2 and passes, 2.5 in the
        // next row has no whole value and fails.
        QTest::newRow("incident index as a whole-valued fraction")
            << okBody({route(6, R"([{"incidents":[{"geometry_index_end":2.0}]}])")}) << true;
        QTest::newRow("incident index with a fraction")
            << okBody({route(6, R"([{"incidents":[{"geometry_index_end":2.5}]}])")}) << false;
        QTest::newRow("incidents an object") << okBody({route(6, R"([{"incidents":{}}])")}) << false;
        // Keys the decoder does not know are ignored at each level, from the answer down to the
        // incident, so new fields from the service do no harm.
        QTest::newRow("unknown keys everywhere")
            << QByteArray(
                   R"({"code":"Ok","uuid":"x","routes":[{"duration":1,"distance":1,"geometry":"","weight":3,)"
                   R"("legs":[{"steps":[],"annotation":{"speed":[1]},"incidents":[{"id":"123"}]}]}]})")
            << true;
        QTest::newRow("a list at the top") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("<html></html>") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        // The three characters removed are "}]}", which leaves the route, the list and the answer
        // open.
        QTest::newRow("truncated") << okBody({good}).chopped(3) << false;
    }

    void decodingStrictness()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        const auto response = MapboxDirectionsResponse::decode(body);
        QCOMPARE(response.has_value(), decodes);
        // Undecodable bodies must come out of the provider as a decoding error. The reverse is not
        // checked here, because a body can decode and still give no route, as {"code":"Ok"} does.
        if (!decodes) {
            const auto converted = MapboxDirectionsProvider::routeResult(body, 3, QDateTime());
            QVERIFY(!converted);
            QCOMPARE(converted.error().kind(), Kind::decoding);
        }
    }

    // Shows how the decoder keeps "missing" apart from "empty". The first incident is {} and
    // leaves its optional fields unset; in the second, the empty lanes_blocked becomes a list that
    // is present with no entries.
    void decodedValues()
    {
        const auto response = MapboxDirectionsResponse::decode(okBody(
            {R"({"duration":600,"distance":1194,"geometry":"??","legs":[{"summary":"A",)"
             R"("annotation":{"congestion":["low"],"congestion_numeric":[null,7]},)"
             R"("incidents":[{},{"description":"d","long_description":"l","impact":"major","type":"weather",)"
             R"("closed":true,"affected_road_names":["R"],"lanes_blocked":[],"geometry_index_start":2,)"
             R"("geometry_index_end":3}]}]})"}));
        QVERIFY(response);
        QCOMPARE(response->code, QStringLiteral("Ok"));
        const MapboxRoute &route = response->routes->first();
        QCOMPARE(route.duration, 600.0);
        QVERIFY(!route.durationTypical);
        QCOMPARE(route.distance, 1194.0);
        const MapboxLeg &leg = route.legs.first();
        QCOMPARE(leg.summary, std::optional<QString>("A"));
        QCOMPARE(leg.annotation->congestion, std::optional<QStringList>(QStringList{"low"}));
        // The leg has one congestion word but two numbers. Both numbers are kept, with the null as
        // an empty entry, so positions stay true; matching words to numbers is left to the
        // conversion.
        QCOMPARE(leg.annotation->congestionNumeric->size(), 2);
        QVERIFY(!leg.annotation->congestionNumeric->at(0));
        QCOMPARE(leg.annotation->congestionNumeric->at(1), std::optional<qint64>(7));
        const MapboxIncident &empty = leg.incidents->at(0);
        QVERIFY(!empty.description && !empty.impact && !empty.type && !empty.closed &&
                !empty.affectedRoadNames && !empty.lanesBlocked && !empty.geometryIndexStart &&
                !empty.geometryIndexEnd && !empty.longDescription);
        const MapboxIncident &full = leg.incidents->at(1);
        QCOMPARE(full.longDescription, std::optional<QString>("l"));
        QCOMPARE(full.closed, std::optional<bool>(true));
        QCOMPARE(full.lanesBlocked, std::optional<QStringList>(QStringList()));
        QCOMPARE(full.geometryIndexStart, std::optional<qint64>(2));
        QCOMPARE(full.geometryIndexEnd, std::optional<qint64>(3));
    }

    // Escaped backslashes are read faster than other escapes; every way of writing a backslash, and
    // answers that hold the DEL character themselves, read as the answer says.
    void escapedTexts_data()
    {
        QTest::addColumn<QByteArray>("summary");     // as written in the answer, quotes included
        QTest::addColumn<QByteArray>("description"); // the same
        QTest::addColumn<QString>("expectedSummary");
        QTest::addColumn<QString>("expectedDescription");

        // Building the backslash and DEL from their code points keeps the expected values free of
        // a second layer of escaping, next to raw strings that are already JSON.
        const QString backslash(QChar(u'\\'));
        const QString del(QChar(char16_t(0x7f)));
        // The raw string holds two backslashes as they stand in the JSON text, which decode to
        // one.
        QTest::newRow("escaped backslash") << QByteArray(R"("A\\B")") << QByteArray(R"("d")")
                                           << "A" + backslash + "B" << QStringLiteral("d");
        QTest::newRow("two in a row") << QByteArray(R"("\\\\")") << QByteArray(R"("d")")
                                      << backslash + backslash << QStringLiteral("d");
        // Read from the left, the first two characters are one backslash and the next two are a
        // quote. A reader that paired the second backslash with the third would end the text in
        // the wrong place.
        QTest::newRow("backslash before an escaped quote")
            << QByteArray(R"("\\\"")") << QByteArray(R"("d")") << backslash + "\"" << QStringLiteral("d");
        QTest::newRow("backslash as a unicode escape") << QByteArray(R"("\u005c\\")") << QByteArray(R"("d")")
                                                       << backslash + backslash << QStringLiteral("d");
        QTest::newRow("line feed then backslash")
            << QByteArray(R"("\n\\")") << QByteArray(R"("d")") << "\n" + backslash << QStringLiteral("d");
        // JSON does not require DEL to be escaped, so the byte 0x7f can stand in a text as it is.
        // These last rows put a DEL in one field and an escaped backslash in another, and neither
        // may turn into the other.
        QTest::newRow("raw DEL elsewhere")
            << QByteArray(R"("x\\y")") << QByteArray("\"\x7f\"") << "x" + backslash + "y" << del;
        QTest::newRow("escaped DEL elsewhere")
            << QByteArray(R"("x\\y")") << QByteArray(R"("\u007F")") << "x" + backslash + "y" << del;
        QTest::newRow("DEL escaped in lower case")
            << QByteArray(R"("x\\y")") << QByteArray(R"("\u007f")") << "x" + backslash + "y" << del;
    }

    void escapedTexts()
    {
        QFETCH(QByteArray, summary);
        QFETCH(QByteArray, description);
        QFETCH(QString, expectedSummary);
        QFETCH(QString, expectedDescription);
        // A line whose text holds backslashes (a change of -15 millionths is written as one).
        const QString line = encodePolyline6({{38'500'000, -120'200'000}, {38'499'985, -120'200'015}});
        // The encoding doubles -15 to -30, inverts the bits to 29 because the value is negative,
        // and adds 63, which gives 92, the code of a backslash. Without one in the line, the
        // geometry would not exercise the escapes; this check guards the choice of points.
        QVERIFY(line.contains(u'\\'));
        QByteArray geometry = line.toUtf8();
        // In JSON a backslash in a text has to be doubled. Decoding must undo this, so that the
        // geometry equals the original line again.
        geometry.replace("\\", "\\\\");
        // Geometry, summary and description go into one answer, so each way of escaping is read
        // together with the backslashes of the line.
        const QByteArray body =
            okBody({R"({"duration":6,"distance":1,"geometry":")" + geometry + R"(","legs":[{"summary":)" +
                    summary + R"(,"incidents":[{"description":)" + description + "}]}]}"});
        const auto response = MapboxDirectionsResponse::decode(body);
        QVERIFY(response);
        const MapboxRoute &decoded = response->routes->first();
        QCOMPARE(decoded.geometry, line);
        QCOMPARE(decoded.legs.first().summary, std::optional<QString>(expectedSummary));
        QCOMPARE(decoded.legs.first().incidents->first().description,
                 std::optional<QString>(expectedDescription));
    }

    // The error of an answer that is not JSON names the place in the answer as it came.
    void invalidJsonWithBackslashesKeepsItsOffset()
    {
        // The list ends in a stray comma, and the outer object is not closed. Two escaped
        // backslashes stand before that place, so a decoder that counted the shortened text would
        // report an offset that is too small by 2.
        const QByteArray body = R"({"code":"Ok","routes":[{"geometry":"a\\b\\c"},])";
        QJsonParseError error;
        // The same bytes are parsed directly to get the expected offset, so the test does not
        // depend on a hand-counted position.
        QJsonDocument::fromJson(body, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
        const auto response = MapboxDirectionsResponse::decode(body);
        QVERIFY(!response);
        QVERIFY2(response.error().reason.endsWith(QStringLiteral("at offset %1)").arg(error.offset)),
                 qPrintable(response.error().reason));
    }

    // These bodies decode but hold no usable answer. The code is compared exactly, so "ok" in
    // lower case is an unknown code, and an empty code is an API error whose code is empty. "Ok"
    // with a missing or an empty route list means no route.
    void responseCodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("apiCode");
        QTest::newRow("NoRoute") << QByteArray(R"({"code":"NoRoute","routes":[]})") << int(Kind::noRoute)
                                 << "";
        QTest::newRow("NoSegment") << QByteArray(R"({"code":"NoSegment"})") << int(Kind::noRoute) << "";
        QTest::newRow("other code") << QByteArray(R"({"code":"InvalidInput","routes":[]})")
                                    << int(Kind::apiError) << "InvalidInput";
        QTest::newRow("code in other case") << QByteArray(R"({"code":"ok"})") << int(Kind::apiError) << "ok";
        QTest::newRow("empty code") << QByteArray(R"({"code":""})") << int(Kind::apiError) << "";
        QTest::newRow("Ok without routes") << QByteArray(R"({"code":"Ok"})") << int(Kind::noRoute) << "";
        QTest::newRow("Ok with no route")
            << QByteArray(R"({"code":"Ok","routes":[]})") << int(Kind::noRoute) << "";
        // The code is looked at first: a complete route in the answer does not turn NoRoute into a
        // success.
        QTest::newRow("NoRoute checked before the routes")
            << QByteArray(
                   R"({"code":"NoRoute","routes":[{"duration":1,"distance":1,"geometry":"","legs":[]}]})")
            << int(Kind::noRoute) << "";
    }

    void responseCodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, apiCode);
        const auto result = MapboxDirectionsProvider::routeResult(body, 3, QDateTime());
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind()), kind);
        // The service's code is carried by API errors; rows that expect noRoute expect an empty
        // one.
        QCOMPARE(result.error().apiCode(), apiCode);
        // The free-flow answer is checked the same way.
        const auto freeFlow = MapboxDirectionsProvider::freeFlowTime(body);
        QVERIFY(!freeFlow);
        QCOMPARE(int(freeFlow.error().kind()), kind);
    }

    // The answer lists the routes as Slow (900), First (600), Second (600). Sorted by duration
    // they become First, Second, Slow, and the equal two keep their order. A limit of 0 or below
    // is no error and gives an empty list.
    void sortsStablyAndKeepsMaxRoutes_data()
    {
        QTest::addColumn<int>("maxRoutes");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("3") << 3 << QStringList{"via First", "via Second", "via Slow"};
        QTest::newRow("2") << 2 << QStringList{"via First", "via Second"};
        QTest::newRow("1") << 1 << QStringList{"via First"};
        QTest::newRow("0") << 0 << QStringList{};
        QTest::newRow("negative") << -1 << QStringList{};
    }

    void sortsStablyAndKeepsMaxRoutes()
    {
        QFETCH(int, maxRoutes);
        QFETCH(QStringList, names);
        const QByteArray incident = R"([{"description":"crash","geometry_index_start":1}])";
        // The three routes carry different incidents, and just First has the longer line kLineA.
        // Description and location together therefore show which route the incident was taken
        // from.
        const QByteArray body = okBody({
            route(900, R"([{"summary":"Slow","incidents":[{"description":"slow"}]}])", kLineB),
            route(600, R"([{"summary":"First","incidents":)" + incident + "}]", kLineA),
            route(600, R"([{"summary":"Second","incidents":[{"description":"second"}]}])", kLineB),
        });
        // A time unrelated to the present shows that the given fetch time is passed through
        // unchanged.
        const QDateTime fetchedAt(QDate(2025, 3, 4), QTime(7, 30), Qt::UTC);
        const auto result = MapboxDirectionsProvider::routeResult(body, maxRoutes, fetchedAt);
        QVERIFY(result);
        QStringList got;
        for (const Route &r : result->routes)
            got.append(r.name);
        QCOMPARE(got, names);
        QCOMPARE(result->fetchedAt, fetchedAt);
        // Incidents come from the fastest route (the earlier of the two 600-second routes) even
        // when it was not kept; without a kept line they sit at 0, 0.
        QCOMPARE(result->incidents.size(), 1);
        QCOMPARE(result->incidents.first().description, QStringLiteral("crash"));
        // The incident starts at index 1, which on kLineA is (1.5, 2.5). With a limit of 0 or -1
        // the incident is still reported, but without that point.
        const Coordinate expected = maxRoutes > 0 ? Coordinate{1.5, 2.5} : Coordinate{0, 0};
        QCOMPARE(result->incidents.first().location, expected);
    }

    void namesIdsAndTimes()
    {
        const QString points678 = QString(QStringLiteral("??")).repeated(678);
        // The durations already rise from route to route, so result positions 0 to 4 match the
        // order here. Each route tries one form of naming: no legs, several summaries, one name, a
        // bare separator, and a null summary.
        const QByteArray body = okBody({
            route(100, "[]", points678, 12345.9),
            route(200, R"([{},{"summary":""},{"summary":"A, B, C"},{"summary":"Later, Road"}])"),
            route(300, R"([{"summary":"Main Street"}])"),
            route(400, R"([{"summary":", "}])"),
            route(500, R"([{"summary":null}])"),
        });
        const RouteResult result = convert(body, 5);
        QCOMPARE(result.routes.size(), 5);
        QCOMPARE(result.routes[0].name, QStringLiteral("Fastest Route"));
        // An id is the name, the distance with its fraction cut off and the number of points,
        // joined by hyphens: 12345.9 gives 12345 where rounding would give 12346.
        QCOMPARE(result.routes[0].id, QStringLiteral("Fastest Route-12345-678"));
        QCOMPARE(result.routes[0].polylineCoordinates.size(), 678);
        // The first leg has no summary and the second an empty one, so the third leg names the
        // route. Of its "A, B, C" the first two names are kept, and the fourth leg is not used.
        QCOMPARE(result.routes[1].name, QStringLiteral("via A, B"));
        QCOMPARE(result.routes[1].id, QStringLiteral("via A, B-1000-1"));
        QCOMPARE(result.routes[2].name, QStringLiteral("via Main Street"));
        // A summary of ", " is not empty, so it is used as it stands and does not fall back to a
        // numbered name.
        QCOMPARE(result.routes[3].name, QStringLiteral("via , "));
        // The number is the route's position in the sorted list counted from 0, not a count of
        // unnamed routes: this one is the only "Alternate" in the result and is still number 4.
        QCOMPARE(result.routes[4].name, QStringLiteral("Alternate 4"));

        // With no summaries at all, position 0 is "Fastest Route" and the rest take their position
        // as number.
        const RouteResult unnamed = convert(okBody({route(1), route(2), route(3)}));
        QCOMPARE(unnamed.routes[1].name, QStringLiteral("Alternate 1"));
        QCOMPARE(unnamed.routes[2].name, QStringLiteral("Alternate 2"));

        QCOMPARE(result.routes[1].travelTime, 200.0);
        QCOMPARE(result.routes[1].normalTravelTime, 200.0); // no typical time: the same
        QCOMPARE(result.routes[1].distance, 1000.0);
        // Both durations have fractions that a double holds exactly, so rounding to whole seconds
        // would be noticed.
        const RouteResult typical = convert(
            okBody({R"({"duration":300.5,"duration_typical":250.25,"distance":1,"geometry":"","legs":[]})"}));
        QCOMPARE(typical.routes[0].travelTime, 300.5);
        QCOMPARE(typical.routes[0].normalTravelTime, 250.25);
    }

    // Notices are the incident descriptions in leg order. An incident without a description adds
    // none, while an empty description adds an empty notice. Repeated texts stay and blanks are
    // not trimmed, so the five incidents here give four notices.
    void advisories()
    {
        const RouteResult result = convert(okBody(
            {route(1, R"([{"incidents":[{"description":"one"},{"impact":"major"},{"description":""}]},{},)"
                      R"({"incidents":[{"description":"one"},{"description":" two "}]}])")}));
        QCOMPARE(result.routes[0].advisoryNotices, (QStringList{"one", "", "one", " two "}));
    }

    // Expected values are optional lists, because "no congestion known" and "a list of segments"
    // are different results.
    void congestion_data()
    {
        QTest::addColumn<QByteArray>("legs");
        QTest::addColumn<std::optional<QList<CongestionSegment>>>("expected");
        using Segments = QList<CongestionSegment>;
        const auto seg = [](CongestionLevel level, std::optional<int> numeric = std::nullopt) {
            return CongestionSegment{level, numeric};
        };
        QTest::newRow("no annotation") << QByteArray("[{},{}]") << std::optional<Segments>();
        QTest::newRow("no legs") << QByteArray("[]") << std::optional<Segments>();
        // An empty word list gives no value, the same as a missing annotation, and not an empty
        // list.
        QTest::newRow("empty word list")
            << QByteArray(R"([{"annotation":{"congestion":[]}}])") << std::optional<Segments>();
        // Words decide how many segments there are; numbers only add to them. Without words there
        // is nothing to add to.
        QTest::newRow("numbers without words")
            << QByteArray(R"([{"annotation":{"congestion_numeric":[5,6]}}])") << std::optional<Segments>();
        // Six words meet four numbers. Words 0, 1 and 3 take 0, 10 and 80; word 2 meets a null;
        // words 4 and 5 have no number left. "Heavy" with a capital is not a known word and
        // becomes unknown, and the 0 on the first segment stays a real number.
        QTest::newRow("all words, numbers short and null")
            << QByteArray(
                   R"([{"annotation":{"congestion":["unknown","low","moderate","heavy","severe","Heavy"],)"
                   R"("congestion_numeric":[0,10,null,80]}}])")
            << std::optional<Segments>(Segments{seg(CongestionLevel::unknown, 0),
                                                seg(CongestionLevel::low, 10), seg(CongestionLevel::moderate),
                                                seg(CongestionLevel::heavy, 80), seg(CongestionLevel::severe),
                                                seg(CongestionLevel::unknown)});
        // Numbers are matched within their own leg. The first leg uses 1 for its single word and
        // drops 2 and 3, so "jammed" two legs later gets no number from them. The empty leg
        // between adds no segment.
        QTest::newRow("extra numbers ignored, legs joined")
            << QByteArray(R"([{"annotation":{"congestion":["low"],"congestion_numeric":[1,2,3]}},{},)"
                          R"({"annotation":{"congestion":["jammed"]}}])")
            << std::optional<Segments>(Segments{seg(CongestionLevel::low, 1), seg(CongestionLevel::unknown)});
        // The number decodes as a 64-bit value, but the segment stores an int, whose usual limit
        // is 2147483647. The number is dropped and the segment keeps its level, so one odd value
        // does not cost the whole answer.
        QTest::newRow("number the model cannot hold")
            << QByteArray(R"([{"annotation":{"congestion":["low"],"congestion_numeric":[99999999999]}}])")
            << std::optional<Segments>(Segments{seg(CongestionLevel::low)});
    }

    void congestion()
    {
        QFETCH(QByteArray, legs);
        QFETCH(std::optional<QList<CongestionSegment>>, expected);
        QCOMPARE(convert(okBody({route(1, legs)})).routes[0].segmentCongestion, expected);
    }

    // Six incidents on two legs, one of them without a description, give five results in leg
    // order. kLineA has three points, so indexes 0 to 2 are valid; a missing, negative or too
    // large index falls back to point 0.
    void incidents()
    {
        const QByteArray legs =
            R"([{"incidents":[)"
            R"({"description":"a","impact":"critical","type":"accident","closed":true,)"
            R"("affected_road_names":["A1","B2"],"lanes_blocked":["LEFT"],"geometry_index_start":2},)"
            R"({"description":"b","impact":"Critical","type":"mass_transit","geometry_index_start":3},)"
            R"({"description":"c","impact":"major","geometry_index_start":-1},)"
            R"({"impact":"critical","type":"weather"}]},)"
            R"({"incidents":[{"description":"d","impact":"low","type":"Accident"},)"
            R"({"description":"e","type":"road_closure","geometry_index_start":1}]}])";
        const RouteResult result = convert(okBody({route(1, legs, kLineA)}));
        const QList<TrafficIncident> &incidents = result.incidents;
        QCOMPARE(incidents.size(), 5);

        const TrafficIncident &a = incidents[0];
        QCOMPARE(a.description, QStringLiteral("a"));
        // The service's "critical" becomes severe and "major" stays major. Words that match
        // nothing known, a different letter case included, end up as minor.
        QCOMPARE(a.severity, IncidentSeverity::severe);
        // Index 2 is the last valid one on the three-point line, so this is the upper edge before
        // the fallback.
        QCOMPARE(a.location, (Coordinate{2.0, 3.0}));
        QCOMPARE(a.type, IncidentType::accident);
        QVERIFY(a.isClosed);
        QCOMPARE(a.affectedRoads, (QStringList{"A1", "B2"}));
        QCOMPARE(a.lanesBlocked, QStringList{"LEFT"});

        QCOMPARE(incidents[1].severity, IncidentSeverity::minor); // capital C
        QCOMPARE(incidents[1].type, IncidentType::other);         // not one of the ten
        QCOMPARE(incidents[1].location, (Coordinate{1.0, 2.0}));  // index past the last point
        QCOMPARE(incidents[2].severity, IncidentSeverity::major);
        QCOMPARE(incidents[2].location, (Coordinate{1.0, 2.0})); // negative index
        QCOMPARE(incidents[2].type, IncidentType::other);        // no type
        QVERIFY(!incidents[2].isClosed);
        QVERIFY(incidents[2].affectedRoads.isEmpty() && incidents[2].lanesBlocked.isEmpty());
        QCOMPARE(incidents[3].description, QStringLiteral("d")); // the one without text is gone
        QCOMPARE(incidents[3].type, IncidentType::other);        // letter case counts
        QCOMPARE(incidents[3].location, (Coordinate{1.0, 2.0})); // no index: point 0
        QCOMPARE(incidents[4].type, IncidentType::roadClosure);
        // This incident belongs to the second leg, yet its index 1 is counted on the line of the
        // whole route. There is no shift by the points of the first leg.
        QCOMPARE(incidents[4].location, (Coordinate{1.5, 2.5}));

        // With an empty line there is no point 0 to fall back to. The incidents are kept all the
        // same and placed at 0, 0.
        const RouteResult noLine = convert(okBody({route(1, legs, QString())}));
        QCOMPARE(noLine.incidents.size(), 5);
        for (const TrafficIncident &incident : noLine.incidents)
            QCOMPARE(incident.location, (Coordinate{0, 0}));
    }

    // The free-flow reading takes the duration of the first route in the answer's order, even if a
    // later one is shorter. It does not look at the rest: a geometry that is an object would fail
    // the traffic conversion but passes here.
    void freeFlow()
    {
        const auto first = MapboxDirectionsProvider::freeFlowTime(
            R"({"code":"Ok","routes":[{"duration":900.5,"geometry":{}},{"duration":100}]})");
        QVERIFY(first);
        QCOMPARE(*first, 900.5);
        // The fields it does need are checked as strictly as elsewhere: a missing duration, a
        // duration as text and a missing code are decoding errors.
        for (const QByteArray &body : {QByteArray(R"({"code":"Ok","routes":[{}]})"),
                                       QByteArray(R"({"code":"Ok","routes":[{"duration":"1"}]})"),
                                       QByteArray(R"({"routes":[{"duration":1}]})")}) {
            const auto failed = MapboxDirectionsProvider::freeFlowTime(body);
            QVERIFY(!failed);
            QCOMPARE(failed.error().kind(), Kind::decoding);
        }
    }

    // Three routes, the service's recommended one first although another is faster.
    void alternativesAnswer()
    {
        const RouteResult result = convert(fixture("commute-alternatives.json"));
        QCOMPARE(result.routes.size(), 3);
        const Route &fastest = result.routes[0];
        QCOMPARE(fastest.name, QStringLiteral("via Harbor Road, Elm Street"));
        // The distance 39270.9 is cut to 39270, and 10 is the number of points on the line.
        QCOMPARE(fastest.id, QStringLiteral("via Harbor Road, Elm Street-39270-10"));
        QCOMPARE(fastest.travelTime, 438.2);
        QCOMPARE(fastest.normalTravelTime, 425.0);
        QCOMPARE(fastest.distance, 39270.9);
        QCOMPARE(fastest.polylineCoordinates.first(), (Coordinate{42.0, -83.0}));
        QCOMPARE(fastest.polylineCoordinates.last(), (Coordinate{42.3, -83.2}));
        // A line of 10 points has 9 sections between neighbours, and each section has one
        // congestion word. The other routes follow the same rule, 12 points to 11 segments for the
        // recommended one.
        QCOMPARE(fastest.segmentCongestion->size(), 9);
        QCOMPARE(fastest.segmentCongestion->at(4), (CongestionSegment{CongestionLevel::severe, 92}));
        QCOMPARE(unmeasured(*fastest.segmentCongestion), 1);
        QCOMPARE(fastest.advisoryNotices, QStringList{"Crash on Harbor Road, right lane blocked"});

        // The recommended route's line ends in an escaped backslash.
        const Route &recommended = result.routes[1];
        QCOMPARE(recommended.name, QStringLiteral("via Lake Avenue, Mill Street"));
        QCOMPARE(recommended.polylineCoordinates.size(), 12);
        QCOMPARE(recommended.polylineCoordinates.last(), (Coordinate{42.3, -83.2}));
        QCOMPARE(recommended.segmentCongestion->size(), 11);
        QCOMPARE(unmeasured(*recommended.segmentCongestion), 3);
        QCOMPARE(recommended.advisoryNotices, QStringList{"Mill Street: shoulder work"});

        // No typical time and an empty summary.
        const Route &slowest = result.routes[2];
        // Its empty summary gives no name, so it is called after position 2 in the sorted list.
        QCOMPARE(slowest.name, QStringLiteral("Alternate 2"));
        QCOMPARE(slowest.normalTravelTime, slowest.travelTime);
        QCOMPARE(slowest.segmentCongestion->size(), 7);
        QVERIFY(slowest.advisoryNotices.isEmpty());

        // Incidents come from the fastest route only, placed by their start index.
        QCOMPARE(result.incidents.size(), 1);
        const TrafficIncident &crash = result.incidents[0];
        QCOMPARE(crash.type, IncidentType::accident);
        QCOMPARE(crash.severity, IncidentSeverity::major);
        // Comparing with the route's own point, not with written-out numbers, ties the location to
        // index 4 of the fastest line, where the severe segment checked above begins.
        QCOMPARE(crash.location, fastest.polylineCoordinates[4]);
        QCOMPARE(crash.lanesBlocked, QStringList{"RIGHT"});
        QCOMPARE(crash.affectedRoads, QStringList{"Harbor Road"});
        QVERIFY(!crash.isClosed);

        const RouteResult one = convert(fixture("commute-alternatives.json"), 1);
        QCOMPARE(one.routes.size(), 1);
        QCOMPARE(one.routes[0].travelTime, 438.2);
        // Same fixture, two different first routes: the conversion sorts and starts with 438.2,
        // while the free-flow reading keeps the answer's order and takes 452.9.
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(fixture("commute-alternatives.json")), 452.9);
    }

    // Numbers without words, whole numbers, a typical time above the current one, and incidents
    // of kinds and impacts outside the known lists.
    void unusualAnswer()
    {
        const RouteResult result = convert(fixture("numbers-without-words.json"));
        QCOMPARE(result.routes.size(), 1);
        const Route &route = result.routes[0];
        QCOMPARE(route.name, QStringLiteral("via Quarry Lane, County Road 12"));
        QCOMPARE(route.travelTime, 897.0);
        // A typical time above the current one is passed on as it is; it is not limited to the
        // current travel time.
        QCOMPARE(route.normalTravelTime, 1012.4);
        QCOMPARE(route.distance, 4667.0);
        // The fixture has numbers but no words, so the value is missing, in line with the made-up
        // case in congestion_data().
        QVERIFY(!route.segmentCongestion);
        const QList<Coordinate> &line = route.polylineCoordinates;
        QCOMPARE(line.size(), 8);

        // The incident without a short text is neither an incident nor a notice.
        QCOMPARE(route.advisoryNotices,
                 (QStringList{"Event traffic around the fairground", "Signals out at Quarry Lane",
                              "Debris reported past the end of the line"}));
        QCOMPARE(result.incidents.size(), 3);
        QCOMPARE(result.incidents[0].type, IncidentType::other); // miscellaneous
        QCOMPARE(result.incidents[0].severity, IncidentSeverity::minor);
        QVERIFY(!result.incidents[0].isClosed);
        QCOMPARE(result.incidents[0].location, line[2]);
        QCOMPARE(result.incidents[0].affectedRoads, QStringList{"County Road 12"});
        QCOMPARE(result.incidents[1].type, IncidentType::other);         // other_news
        QCOMPARE(result.incidents[1].severity, IncidentSeverity::minor); // impact "unknown"
        QCOMPARE(result.incidents[1].location, line[5]);
        QCOMPARE(result.incidents[2].type, IncidentType::roadHazard);
        QCOMPARE(result.incidents[2].severity, IncidentSeverity::severe);
        QCOMPARE(result.incidents[2].location, line[0]); // its index is past the line's end
        // The free-flow time is the route's current duration of 897, not the typical 1012.4 that
        // the same route also carries.
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(fixture("numbers-without-words.json")), 897.0);
    }

    // A stop on the way: congestion joined in leg order, the name from the first leg that has a
    // summary, a closure on the second leg.
    void twoLegAnswer()
    {
        const RouteResult result = convert(fixture("two-legs-closure.json"));
        const Route &route = result.routes[0];
        QCOMPARE(route.name, QStringLiteral("via Seestrasse, Bahnhofquai"));
        // 6123 is the whole number of metres and 8 the number of points, which fits the seven
        // segments below.
        QCOMPARE(route.id, QStringLiteral("via Seestrasse, Bahnhofquai-6123-8"));
        QCOMPARE(route.normalTravelTime, 1190.2);
        using L = CongestionLevel;
        // The list runs across both legs without a gap or a marker at the stop. The unknown
        // segment has no number, and the ones after it keep theirs, so a missing number does not
        // shift the rest.
        QCOMPARE(*route.segmentCongestion, (QList<CongestionSegment>{{L::low, 11},
                                                                     {L::moderate, 38},
                                                                     {L::heavy, 66},
                                                                     {L::moderate, 41},
                                                                     {L::severe, 95},
                                                                     {L::unknown, std::nullopt},
                                                                     {L::low, 7}}));
        QCOMPARE(result.incidents.size(), 1);
        const TrafficIncident &closure = result.incidents[0];
        QCOMPARE(closure.type, IncidentType::roadClosure);
        QCOMPARE(closure.severity, IncidentSeverity::severe);
        QVERIFY(closure.isClosed);
        QVERIFY(closure.lanesBlocked.isEmpty());
        QCOMPARE(closure.location, route.polylineCoordinates[5]);
        QCOMPARE(route.polylineCoordinates[5], (Coordinate{47.39108, 8.56122}));
    }

    // A line of thousands of points: a decoding slip early on would move the later ones. The three
    // incidents sit well apart, at 418, 1290 and 2411, so both their order and their indexes are
    // tested.
    void longAnswer()
    {
        const RouteResult result = convert(fixture("long-drive.json"));
        const Route &route = result.routes[0];
        QCOMPARE(route.name, QStringLiteral("via Fjordveien, Rv 23"));
        QCOMPARE(route.polylineCoordinates.size(), 2800);
        QCOMPARE(route.segmentCongestion->size(), 2799);
        QCOMPARE(result.incidents.size(), 3);
        QCOMPARE(result.incidents[0].location, route.polylineCoordinates[418]);
        QCOMPARE(result.incidents[1].location, route.polylineCoordinates[1290]);
        QCOMPARE(result.incidents[2].location, route.polylineCoordinates[2411]);
        QCOMPARE(result.incidents[2].type, IncidentType::roadClosure);
        QVERIFY(result.incidents[2].isClosed);
    }

    void freeFlowAnswer()
    {
        // The two readings differ in what they require. For the free-flow time a duration is
        // enough, while the traffic conversion refuses the same body.
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(fixture("free-flow.json")), 1187.3);
        // Asked without an overview, it has no line: not a traffic answer.
        QCOMPARE(MapboxDirectionsProvider::routeResult(fixture("free-flow.json"), 3, {}).error().kind(),
                 Kind::decoding);
    }

    // The bodies of the service's other answers, read as they come (their statuses are the
    // provider's part).
    void otherAnswers_data()
    {
        // Compare with the table of the same exchanges in the provider test. There the HTTP status
        // is judged first, so "invalid token" is a key error and "request too large" a status
        // error. Here just the body counts, and as neither has a readable code, both are decoding
        // errors.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("apiCode");
        QTest::newRow("no route") << "no route" << int(Kind::noRoute) << "";
        QTest::newRow("no segment") << "no segment" << int(Kind::noRoute) << "";
        QTest::newRow("empty route list") << "empty route list" << int(Kind::noRoute) << "";
        QTest::newRow("no match") << "no match" << int(Kind::apiError) << "NoMatch";
        QTest::newRow("no code") << "invalid token" << int(Kind::decoding) << "";
        QTest::newRow("content network page") << "request too large" << int(Kind::decoding) << "";
        QTest::newRow("portal page") << "html page with status 200" << int(Kind::decoding) << "";
        QTest::newRow("routes without code") << "answer without code" << int(Kind::decoding) << "";
    }
    void otherAnswers()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, apiCode);
        // Status and headers of the exchange are left out on purpose, as both functions take
        // nothing but the body.
        const QByteArray body = test::exchange(QStringLiteral("mapbox-directions/exchanges.json"), name).body;
        const auto result = MapboxDirectionsProvider::routeResult(body, 3, {});
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind()), kind);
        // The code is compared for the row that expects one. An empty apiCode in the table means
        // "not checked".
        if (!apiCode.isEmpty())
            QCOMPARE(result.error().apiCode(), apiCode);
        const auto freeFlow = MapboxDirectionsProvider::freeFlowTime(body);
        QVERIFY(!freeFlow);
        QCOMPARE(int(freeFlow.error().kind()), kind);
    }

    // Real answers from the third-party corpus, when it is beside the project.
    void corpusAnswers()
    {
        // This must come before the first corpus file is read, since the rest of the test needs
        // the files.
        TOLVANE_SKIP_WITHOUT_CORPUS();

        // One route with 153 congestion words and numbers, 28 of them null.
        const RouteResult annotation = convert(corpusFixture("annotation.json"));
        QCOMPARE(annotation.routes.size(), 1);
        const Route &annotated = annotation.routes[0];
        QCOMPARE(annotated.travelTime, 897.0);
        QCOMPARE(annotated.normalTravelTime, 897.0);
        QCOMPARE(annotated.name, QStringLiteral("Fastest Route"));
        // 154 points fit the 153 congestion words counted next, one word for each section of the
        // line.
        QCOMPARE(annotated.id, QStringLiteral("Fastest Route-4667-154"));
        QCOMPARE(annotated.segmentCongestion->size(), 153);
        QCOMPARE(std::count_if(annotated.segmentCongestion->begin(), annotated.segmentCongestion->end(),
                               [](const CongestionSegment &s) { return !s.numeric; }),
                 28);

        // Numbers without words give no segments; a type and impact outside the known words.
        const RouteResult amenities = convert(corpusFixture("amenities.json"));
        QCOMPARE(amenities.routes[0].normalTravelTime, 46.529);
        QVERIFY(!amenities.routes[0].segmentCongestion);
        QCOMPARE(amenities.incidents.size(), 1);
        QCOMPARE(amenities.incidents[0].type, IncidentType::other);
        QCOMPARE(amenities.incidents[0].severity, IncidentSeverity::minor);
        QVERIFY(!amenities.incidents[0].isClosed);
        // The first point is also where an incident lands when its index cannot be used, so this
        // check alone does not tell the two cases apart.
        QCOMPARE(amenities.incidents[0].location, amenities.routes[0].polylineCoordinates.first());

        // Two legs: congestion joined in leg order, the first leg's summary names the route.
        const RouteResult twoLegs = convert(corpusFixture("routeRefreshRoute.json"));
        QCOMPARE(twoLegs.routes[0].name, QStringLiteral("via Infinite Loop, North De Anza Boulevard"));
        // 101 segments from both legs match the 102 points in the id on the next line; a lost leg
        // would break that relation.
        QCOMPARE(twoLegs.routes[0].segmentCongestion->size(), 101);
        QCOMPARE(twoLegs.routes[0].id, QStringLiteral("via Infinite Loop, North De Anza Boulevard-2657-102"));

        // Three incidents placed on the line by their start index.
        const RouteResult incidents = convert(corpusFixture("incidents.steps-removed.json"));
        const QList<Coordinate> &line = incidents.routes[0].polylineCoordinates;
        QCOMPARE(line.size(), 2816);
        QCOMPARE(incidents.routes[0].name, QStringLiteral("via A96, A99"));
        QCOMPARE(incidents.routes[0].normalTravelTime, 4285.042);
        QCOMPARE(incidents.incidents.size(), 3);
        // The number of notices equals the number of incidents because they come from the same
        // descriptions.
        QCOMPARE(incidents.routes[0].advisoryNotices.size(), 3);
        QCOMPARE(incidents.incidents[0].location, line[353]);
        QCOMPARE(incidents.incidents[0].lanesBlocked, (QStringList{"RIGHT", "SIDE"}));
        QCOMPARE(incidents.incidents[0].affectedRoads, (QStringList{"A96", "test"}));
        QCOMPARE(incidents.incidents[1].type, IncidentType::construction);
        QVERIFY(incidents.incidents[1].isClosed);
        QCOMPARE(incidents.incidents[1].location, line[476]);
        QVERIFY(!incidents.incidents[2].isClosed);
        QCOMPARE(incidents.incidents[2].location, line[810]);

        // Alternatives in the service's order when it is already fastest first.
        const RouteResult alternatives = convert(corpusFixture("directions_v5_multiple_routes.json"));
        QCOMPARE(alternatives.routes.size(), 2);
        QCOMPARE(alternatives.routes[0].name, QStringLiteral("via West Taylor Street, The Alameda"));
        QCOMPARE(alternatives.routes[0].id, QStringLiteral("via West Taylor Street, The Alameda-3772-144"));
        QCOMPARE(alternatives.routes[1].name, QStringLiteral("via West Taylor Street, Stockton Avenue"));
        QCOMPARE(alternatives.routes[1].polylineCoordinates.size(), 137);
        // A limit of 1 cuts the same answer to one route, so the limit holds for real answers as
        // well as made-up ones.
        QCOMPARE(convert(corpusFixture("directions_v5_multiple_routes.json"), 1).routes.size(), 1);

        // A whole number of metres and non-ASCII road names.
        const RouteResult silent = convert(corpusFixture("directions_v5_silent_waypoints.json"));
        QCOMPARE(silent.routes[0].distance, 1194.0);
        QCOMPARE(silent.routes[0].name,
                 QStringLiteral("via Prezydenta Lecha Kaczyńskiego, Obrońców Wybrzeża"));
        QCOMPARE(silent.routes[0].segmentCongestion->size(), 102);

        // A bare route object: no code, so not an answer; wrapped, a closure with an unknown impact.
        const QByteArray closure = corpusFixture("directions_v5-with-closure_precision_6.json");
        // The code belongs to the outer object. okBody() adds it along with the route list, and
        // the same route then converts.
        QCOMPARE(MapboxDirectionsProvider::routeResult(closure, 3, {}).error().kind(), Kind::decoding);
        const RouteResult wrapped = convert(okBody({closure}));
        // Again one segment fewer than points, 21 to 22.
        QCOMPARE(wrapped.routes[0].polylineCoordinates.size(), 22);
        QCOMPARE(wrapped.routes[0].segmentCongestion->size(), 21);
        QCOMPARE(wrapped.incidents.size(), 1);
        QCOMPARE(wrapped.incidents[0].type, IncidentType::roadClosure);
        QCOMPARE(wrapped.incidents[0].severity, IncidentSeverity::minor);
        QVERIFY(wrapped.incidents[0].isClosed);
        QVERIFY(wrapped.incidents[0].lanesBlocked.isEmpty());
        QCOMPARE(wrapped.incidents[0].location, wrapped.routes[0].polylineCoordinates[13]);

        // Failures.
        for (const char *name :
             {"RouteResponseWithForeignMembers.json", "apiDestinationName.json",
              "geocoding_v6_error_message.json", "cloudfront-413-from-DirectionsTests.html"}) {
            // The name is given as the failure message because the loop checks several files in
            // one place. The order inside the condition matters: error() may be read only when
            // there is no value.
            const auto failed = MapboxDirectionsProvider::routeResult(corpusFixture(name), 3, {});
            QVERIFY2(!failed && failed.error().kind() == Kind::decoding, name);
        }
        // This answer and the next come from different services' fixtures with the codes for no
        // route and no segment, and both lead to the same kind.
        QCOMPARE(MapboxDirectionsProvider::routeResult(corpusFixture("directions_v5_no_route.json"), 3, {})
                     .error()
                     .kind(),
                 Kind::noRoute);
        QCOMPARE(MapboxDirectionsProvider::routeResult(
                     corpusFixture("mapmatching_nosegment_v5_polyline.json"), 3, {})
                     .error()
                     .kind(),
                 Kind::noRoute);
        const auto invalid =
            MapboxDirectionsProvider::routeResult(corpusFixture("incorrectRouteRefreshResponse.json"), 3, {});
        QCOMPARE(invalid.error().kind(), Kind::apiError);
        QCOMPARE(invalid.error().apiCode(), QStringLiteral("InvalidInput"));

        // Free-flow answers: only the first duration is read.
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(corpusFixture("apiDestinationName.json")), 82.0);
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(corpusFixture("v5_driving_oldenburg_polyline.json")),
                 122.1);
        QCOMPARE(*MapboxDirectionsProvider::freeFlowTime(corpusFixture("directions_v5_multiple_routes.json")),
                 420.136);
    }
};

// The conversion functions need no window system, so the main function without a GUI is enough.
QTEST_GUILESS_MAIN(MapboxResponseTest)
#include "tst_mapboxresponse.moc"
