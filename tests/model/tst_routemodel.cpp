/*
 * Pins down how routes, incidents, congestion segments and coordinates compare, are named and pass
 * through JSON. sampleRoute() and sampleIncident() supply complete values, and tests alter one
 * field of a copy to see whether equality notices. Enumerations are checked through their raw
 * texts, which are also what the JSON carries. Decoding is strict: bad input yields an error
 * naming the offending key, and the tables list both accepted and refused input.
 */
#include "model/CongestionSegment.h"
#include "model/Coordinate.h"
#include "model/IncidentSeverity.h"
#include "model/IncidentType.h"
#include "model/Route.h"
#include "model/RouteResult.h"
#include "model/TrafficIncident.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tolvane;

namespace {

Route sampleRoute()
{
    return Route{QStringLiteral("I-5 N-12000-3"),
                 QStringLiteral("I-5 N"),
                 1500,
                 1200,
                 12000.5,
                 {{47.6, -122.3}, {47.61, -122.31}, {47.62, -122.32}},
                 {QStringLiteral("Toll road")},
                 QList<CongestionSegment>{{CongestionLevel::low, 20}, {CongestionLevel::heavy, std::nullopt}}};
}

TrafficIncident sampleIncident()
{
    return TrafficIncident{QStringLiteral("Crash on the bridge"),
                           IncidentSeverity::major,
                           {47.6, -122.3},
                           IncidentType::disabledVehicle,
                           true,
                           {QStringLiteral("I-5"), QStringLiteral("SR 520")},
                           {QStringLiteral("left lane")}};
}

// Malformed text gives a null document and therefore an empty object, not an error. A typing
// mistake in a fixture would look like missing keys.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class RouteModelTest : public QObject {
    Q_OBJECT
private slots:
    void incidentTypes_data()
    {
        QTest::addColumn<IncidentType>("type");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::newRow("accident") << IncidentType::accident << "accident" << "ACCIDENT"
                                  << "bolt.trianglebadge.exclamationmark";
        QTest::newRow("congestion") << IncidentType::congestion << "congestion" << "CONGESTION" << "slowmo";
        QTest::newRow("construction") << IncidentType::construction << "construction" << "CONSTRUCTION"
                                      << "wrench.and.screwdriver";
        QTest::newRow("disabledVehicle") << IncidentType::disabledVehicle << "disabled_vehicle"
                                         << "DISABLED VEHICLE" << "car.side";
        QTest::newRow("laneRestriction") << IncidentType::laneRestriction << "lane_restriction"
                                         << "LANE RESTRICTION" << "arrow.triangle.merge";
        QTest::newRow("roadClosure") << IncidentType::roadClosure << "road_closure" << "ROAD CLOSED"
                                     << "xmark.circle";
        // This type and "other" share one icon, so an icon cannot be turned back into a type. The
        // raw text can, and incidentTypes() checks that direction too.
        QTest::newRow("roadHazard") << IncidentType::roadHazard << "road_hazard" << "HAZARD"
                                    << "exclamationmark.triangle";
        QTest::newRow("weather") << IncidentType::weather << "weather" << "WEATHER" << "cloud.bolt.rain";
        QTest::newRow("plannedEvent") << IncidentType::plannedEvent << "planned_event" << "EVENT" << "calendar";
        QTest::newRow("other") << IncidentType::other << "other" << "INCIDENT" << "exclamationmark.triangle";
    }
    void incidentTypes()
    {
        QFETCH(IncidentType, type);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QCOMPARE(rawValue(type), raw);
        // The fetched variables label and icon hide the functions of the same names inside this
        // slot, so the calls need the namespace in front.
        QCOMPARE(tolvane::label(type), label);
        QCOMPARE(tolvane::icon(type), icon);
        QCOMPARE(fromRawValue<IncidentType>(raw), std::optional(type));
    }

    // Pins the number of cases and both ends of the list, so adding a case, or moving the first or
    // last one, shows up here.
    void incidentTypeCaseOrder()
    {
        const auto &cases = allCases<IncidentType>();
        QCOMPARE(cases.size(), 10u);
        QCOMPARE(cases.front(), IncidentType::accident);
        QCOMPARE(cases.back(), IncidentType::other);
    }

    // Raw texts are matched exactly; no provider word outside the table and no other letter case.
    void rawTextParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isType");
        QTest::addColumn<bool>("isSeverity");
        QTest::addColumn<bool>("isLevel");
        QTest::newRow("accident") << "accident" << true << false << false;
        QTest::newRow("Accident") << "Accident" << false << false << false;
        QTest::newRow("ACCIDENT label") << "ACCIDENT" << false << false << false;
        QTest::newRow("case name, not raw") << "roadClosure" << false << false << false;
        QTest::newRow("label, not raw") << "ROAD CLOSED" << false << false << false;
        QTest::newRow("mass_transit") << "mass_transit" << false << false << false;
        QTest::newRow("trailing blank") << "accident " << false << false << false;
        QTest::newRow("empty") << "" << false << false << false;
        QTest::newRow("minor") << "minor" << false << true << false;
        QTest::newRow("Major") << "Major" << false << false << false;
        // The three enumerations are parsed independently and may share a word: "severe" is both a
        // severity and a congestion level. The type asked for decides the meaning.
        QTest::newRow("severe") << "severe" << false << true << true;
        QTest::newRow("unknown") << "unknown" << false << false << true;
        QTest::newRow("Heavy") << "Heavy" << false << false << false;
        QTest::newRow("congestion") << "congestion" << true << false << false;
    }
    void rawTextParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, isType);
        QFETCH(bool, isSeverity);
        QFETCH(bool, isLevel);
        QCOMPARE(fromRawValue<IncidentType>(text).has_value(), isType);
        QCOMPARE(fromRawValue<IncidentSeverity>(text).has_value(), isSeverity);
        QCOMPARE(fromRawValue<CongestionLevel>(text).has_value(), isLevel);
    }

    void enumerationRawValues()
    {
        QStringList severities, levels;
        for (IncidentSeverity severity : allCases<IncidentSeverity>())
            severities << rawValue(severity);
        for (CongestionLevel level : allCases<CongestionLevel>())
            levels << rawValue(level);
        // The lists are compared in order, so this fixes the sequence that allCases() returns as
        // well as the spelling.
        QCOMPARE(severities, (QStringList{"minor", "major", "severe"}));
        QCOMPARE(levels, (QStringList{"unknown", "low", "moderate", "heavy", "severe"}));
        // The set is given roadHazard twice and must keep it once, which needs hashing and
        // equality to agree for the enumeration.
        QSet<IncidentType> types{IncidentType::roadHazard, IncidentType::other, IncidentType::roadHazard};
        QCOMPARE(types.size(), 2);
    }

    // Three fields take no part in equality: the identifier, the normal travel time and the line.
    // Two routes can therefore be equal while their identifiers differ. Code that has to notice a
    // change in one of these three must compare it separately.
    void routeEquality_data()
    {
        QTest::addColumn<Route>("other");
        QTest::addColumn<bool>("equal");
        const Route base = sampleRoute();
        Route r = base;
        QTest::newRow("same") << r << true;
        // Assigning base first undoes the previous row's change, so each row differs from the
        // sample in a single field.
        r = base, r.id = QStringLiteral("another");
        QTest::newRow("id differs") << r << true;
        r = base, r.normalTravelTime = 9999;
        QTest::newRow("normal time differs") << r << true;
        r = base, r.polylineCoordinates.clear();
        QTest::newRow("line differs") << r << true;
        r = base, r.name = QStringLiteral("I-5 S");
        QTest::newRow("name differs") << r << false;
        // Travel times are compared without tolerance; a thousandth of a second is enough to make
        // routes unequal.
        r = base, r.travelTime = 1500.001;
        QTest::newRow("travel time differs") << r << false;
        // 12000 and 12000.5 give the same identifier, because makeId() drops the fraction, but the
        // routes are still unequal.
        r = base, r.distance = 12000;
        QTest::newRow("distance differs") << r << false;
        r = base, r.advisoryNotices = {QStringLiteral("Toll road.")};
        QTest::newRow("one notice differs") << r << false;
        r = base, r.advisoryNotices = {QStringLiteral("Toll road"), QStringLiteral("Ferry")};
        QTest::newRow("extra notice") << r << false;
        r = base, r.segmentCongestion.reset();
        QTest::newRow("congestion absent") << r << false;
        // An empty list is not the same as no list: one is a present value with nothing in it, the
        // other is absent. The row above covers the absent case.
        r = base, r.segmentCongestion = QList<CongestionSegment>{};
        QTest::newRow("congestion empty") << r << false;
        // Writing through the optional detaches the shared list, so base keeps its own segments
        // for the next row.
        r = base, (*r.segmentCongestion)[1].numeric = 70;
        QTest::newRow("segment numeric differs") << r << false;
        r = base, (*r.segmentCongestion)[0].level = CongestionLevel::moderate;
        QTest::newRow("segment level differs") << r << false;
    }
    void routeEquality()
    {
        QFETCH(Route, other);
        QFETCH(bool, equal);
        QCOMPARE(sampleRoute() == other, equal);
        // Both operand orders are tried, and != must be the exact opposite of ==, so a change to
        // one operator alone is caught.
        QCOMPARE(other == sampleRoute(), equal);
        QCOMPARE(sampleRoute() != other, !equal);
    }

    void routeWithoutCongestionEqualsOneWithoutCongestion()
    {
        Route a = sampleRoute(), b = sampleRoute();
        a.segmentCongestion.reset();
        b.segmentCongestion.reset();
        QVERIFY(a == b);
    }

    // NaN is unequal to itself, and the comparison must keep that even for one and the same
    // object. A shortcut that compares addresses first would break this test.
    void routeNaNTravelTimeNeverEqual()
    {
        Route a = sampleRoute();
        a.travelTime = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!(a == a));
    }

    void routeIdentity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("id");
        QTest::newRow("whole metres") << "Main St" << 38000.0 << 9 << "Main St-38000-9";
        QTest::newRow("fraction truncated") << "Main St" << 38000.99 << 9 << "Main St-38000-9";
        QTest::newRow("no line") << "A" << 0.0 << 0 << "A-0-0";
        // The fraction is cut toward zero, so -0.5 becomes 0 and leaves no minus sign behind. In
        // the next row -12.7 becomes -12, and its sign follows the separator as a second hyphen.
        QTest::newRow("negative fraction") << "A" << -0.5 << 2 << "A-0-2";
        QTest::newRow("negative") << "A" << -12.7 << 2 << "A--12-2";
        // Five thousand million does not fit in 32 bits, so the metres need a wider integer on
        // their way to text.
        QTest::newRow("beyond 32 bits") << "A" << 5e9 << 1 << "A-5000000000-1";
        QTest::newRow("empty name") << "" << 1.0 << 1 << "-1-1";
        // NaN has no integer value and converting it to one is undefined in C++, so it has to be
        // handled before the fraction is cut off.
        QTest::newRow("not a number") << "A" << std::numeric_limits<double>::quiet_NaN() << 1 << "A-nan-1";
    }
    void routeIdentity()
    {
        QFETCH(QString, name);
        QFETCH(double, distance);
        QFETCH(int, points);
        QFETCH(QString, id);
        QCOMPARE(Route::makeId(name, distance, points), id);
        // The list holds the requested number of default coordinates. Their count matters for the
        // identifier, their positions do not. make() must arrive at the same text as makeId() and
        // leave congestion absent.
        const Route route = Route::make(name, 60, 50, distance, QList<Coordinate>(points));
        QCOMPARE(route.id, id);
        QCOMPARE(route.name, name);
        QVERIFY(!route.segmentCongestion.has_value());
    }

    void resultLookups()
    {
        RouteResult result;
        // A new result holds no routes, and both lookups must report that as a value that tests
        // false. Callers have to check before they dereference.
        QVERIFY(!result.fastestRoute());
        QVERIFY(!result.route(QStringLiteral("x")));

        Route first = Route::make(QStringLiteral("A"), 100, 90, 1000, QList<Coordinate>(2));
        Route twin = first;
        twin.travelTime = 200; // same name, metres and points: same identifier
        Route other = Route::make(QStringLiteral("B"), 300, 90, 1000, QList<Coordinate>(2));
        // The twins both carry the identifier "A-1000-2", since travel time is no part of it. An
        // identifier is therefore not unique within a result, and the second twin cannot be
        // reached through route().
        result.routes = {first, twin, other};
        QCOMPARE(result.fastestRoute()->travelTime, 100.0);
        QCOMPARE(result.route(first.id)->travelTime, 100.0); // the first of the twins
        QCOMPARE(result.route(QStringLiteral("B-1000-2"))->travelTime, 300.0);
        QVERIFY(!result.route(QStringLiteral("C-1000-2")));
    }

    void coordinateEquality()
    {
        QVERIFY((Coordinate{1.5, 2.5}) == (Coordinate{1.5, 2.5}));
        // Coordinates are compared exactly, with no tolerance for nearby points. The usual
        // floating-point rules apply: the two zeros are equal, and a NaN makes a point unequal
        // even to itself.
        QVERIFY((Coordinate{1.5, 2.5}) != (Coordinate{1.5, 2.5000000001}));
        QVERIFY((Coordinate{0.0, 0.0}) == (Coordinate{-0.0, 0.0}));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!((Coordinate{nan, 1}) == (Coordinate{nan, 1})));
    }

    void congestionFromLevel_data()
    {
        QTest::addColumn<CongestionLevel>("level");
        QTest::addColumn<int>("numeric"); // -1: absent
        QTest::newRow("unknown") << CongestionLevel::unknown << -1;
        QTest::newRow("low") << CongestionLevel::low << 20;
        QTest::newRow("moderate") << CongestionLevel::moderate << 50;
        QTest::newRow("heavy") << CongestionLevel::heavy << 70;
        QTest::newRow("severe") << CongestionLevel::severe << 90;
    }
    void congestionFromLevel()
    {
        QFETCH(CongestionLevel, level);
        QFETCH(int, numeric);
        const CongestionSegment segment = CongestionSegment::fromLevel(level);
        QCOMPARE(segment.level, level);
        // The table column is a plain int, so a negative number stands in for "absent" and is
        // turned into an empty optional here. The level "unknown" is the one that gets no number.
        QCOMPARE(segment.numeric, numeric < 0 ? std::nullopt : std::optional<int>(numeric));
    }

    void congestionSegmentEquality()
    {
        QVERIFY((CongestionSegment{CongestionLevel::heavy, std::nullopt})
                == (CongestionSegment{CongestionLevel::heavy, std::nullopt}));
        QVERIFY((CongestionSegment{CongestionLevel::heavy, std::nullopt})
                != (CongestionSegment{CongestionLevel::heavy, 70}));
        // Zero is a real value and must not be mistaken for an absent one.
        QVERIFY((CongestionSegment{CongestionLevel::heavy, 0}) != (CongestionSegment{CongestionLevel::heavy, std::nullopt}));
        QVERIFY((CongestionSegment{CongestionLevel::low, 20}) != (CongestionSegment{CongestionLevel::heavy, 20}));
    }

    void segmentJsonWithoutNumeric()
    {
        const CongestionSegment segment{CongestionLevel::heavy, std::nullopt};
        const QJsonObject object = segment.toJson();
        // An absent number leaves its key out entirely; it is not written as null. Reading accepts
        // both forms, as segmentJsonWithNumeric() shows.
        QCOMPARE(object.keys(), QStringList{"level"});
        QCOMPARE(object.value("level").toString(), QStringLiteral("heavy"));
        QCOMPARE(CongestionSegment::fromJson(object), segment);
    }

    void segmentJsonWithNumeric()
    {
        const CongestionSegment segment{CongestionLevel::severe, 0};
        const QJsonObject object = segment.toJson();
        // The fallback of -1 makes a missing key distinguishable from a stored 0, which toInt()
        // would otherwise also return.
        QCOMPARE(object.value("numeric").toInt(-1), 0);
        QCOMPARE(CongestionSegment::fromJson(object), segment);
        QCOMPARE(CongestionSegment::fromJson(parse(R"({"level":"low","numeric":null})")),
                 (CongestionSegment{CongestionLevel::low, std::nullopt}));
        // JSON has one number type, so 35.0 counts as the whole number 35. A value with a real
        // fraction is refused, see jsonRefusals_data().
        QCOMPARE(CongestionSegment::fromJson(parse(R"({"level":"low","numeric":35.0})")),
                 (CongestionSegment{CongestionLevel::low, 35}));
    }

    void incidentJsonRoundTrip()
    {
        const TrafficIncident incident = sampleIncident();
        const QJsonObject object = incident.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
        // order of the members.
        QCOMPARE(object.keys(), (QStringList{"affectedRoads", "description", "isClosed", "lanesBlocked",
                                             "location", "severity", "type"}));
        QCOMPARE(object.value("type").toString(), QStringLiteral("disabled_vehicle"));
        QCOMPARE(object.value("severity").toString(), QStringLiteral("major"));
        // Through text, as a file or message would carry it.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
        const Decoded<TrafficIncident> decoded = TrafficIncident::fromJson(reread);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, incident);
    }

    void incidentEquality()
    {
        TrafficIncident other = sampleIncident();
        QVERIFY(other == sampleIncident());
        other.lanesBlocked.append(QStringLiteral("right lane"));
        QVERIFY(other != sampleIncident());
        other = sampleIncident();
        other.isClosed = false;
        QVERIFY(other != sampleIncident());
        other = sampleIncident();
        // A shift this small is still far above the precision of a double at this size, so the
        // stored longitude really changes.
        other.location.longitude += 1e-9;
        QVERIFY(other != sampleIncident());
    }

    void coordinateJson()
    {
        const Coordinate point{52.52, 13.405};
        QCOMPARE(Coordinate::fromJson(point.toJson()), point);
        QVERIFY(!Coordinate::fromJson(parse(R"({"latitude":52.5})")));
        // A number written as text is refused, not converted. The line before it shows that half a
        // coordinate is refused as well.
        QVERIFY(!Coordinate::fromJson(parse(R"({"latitude":"52.5","longitude":13})")));
    }

    // Every refusal names the key it stopped at; there is no fallback value.
    void jsonRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        const QString incident = QStringLiteral(
            R"({"description":"x","severity":"minor","location":{"latitude":1,"longitude":2},)"
            R"("type":"accident","isClosed":false,"affectedRoads":[],"lanesBlocked":[]})");
        QTest::newRow("valid incident") << "incident" << incident << "";
        // Makes a row by replacing text in a fresh copy, so the valid incident stays intact for
        // the next one. replace() changes every occurrence, so the searched text must occur once.
        // If it were not found, the incident would stay valid and a row expecting a refusal would
        // fail.
        auto with = [&](const char *from, const char *to) { return QString(incident).replace(from, to); };
        QTest::newRow("unknown type") << "incident" << with(R"("accident")", R"("mass_transit")") << "type";
        QTest::newRow("type in other case") << "incident" << with(R"("accident")", R"("Accident")") << "type";
        QTest::newRow("unknown severity") << "incident" << with(R"("minor")", R"("Minor")") << "severity";
        // The comma goes together with the pair, because the remaining text must still be
        // well-formed JSON. For the last key, in "missing lanes", it is the comma in front that
        // goes.
        QTest::newRow("missing description") << "incident" << with(R"("description":"x",)", "") << "description";
        QTest::newRow("null description") << "incident" << with(R"("x")", "null") << "description";
        QTest::newRow("closed as number") << "incident" << with("false", "0") << "isClosed";
        QTest::newRow("roads not a list") << "incident" << with(R"("affectedRoads":[])", R"("affectedRoads":"I-5")")
                                          << "affectedRoads";
        // Keys inside a list or object are reported as a path joined by dots, with list positions
        // counted from zero: the number 1 is the second element, hence "affectedRoads.1".
        QTest::newRow("road not a text") << "incident" << with(R"("affectedRoads":[])", R"("affectedRoads":["a",1])")
                                         << "affectedRoads.1";
        QTest::newRow("missing lanes") << "incident" << with(R"(,"lanesBlocked":[])", "") << "lanesBlocked";
        QTest::newRow("location missing longitude")
            << "incident" << with(R"(,"longitude":2)", "") << "location.longitude";
        QTest::newRow("location not an object") << "incident" << with(R"({"latitude":1,"longitude":2})", "[1,2]")
                                                << "location";
        QTest::newRow("segment valid") << "segment" << R"({"level":"moderate","numeric":50})" << "";
        QTest::newRow("segment unknown level") << "segment" << R"({"level":"jammed"})" << "level";
        QTest::newRow("segment missing level") << "segment" << R"({"numeric":50})" << "level";
        QTest::newRow("segment level as number") << "segment" << R"({"level":3})" << "level";
        QTest::newRow("segment fractional numeric") << "segment" << R"({"level":"low","numeric":20.5})"
                                                    << "numeric";
        QTest::newRow("segment numeric as text") << "segment" << R"({"level":"low","numeric":"20"})" << "numeric";
        // 1e12 is a whole number but larger than a 32-bit int can hold. It has to be refused,
        // since narrowing it would store a different number.
        QTest::newRow("segment huge numeric") << "segment" << R"({"level":"low","numeric":1e12})" << "numeric";
    }
    void jsonRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, key);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        // Without this check a malformed fixture would arrive as an empty object, and the refusal
        // for a missing key could pass for the expected one.
        QVERIFY2(!object.isEmpty(), "fixture is not a JSON object");
        std::optional<DecodingError> error;
        if (kind == QLatin1String("incident")) {
            if (const auto decoded = TrafficIncident::fromJson(object); !decoded)
                error = decoded.error();
        } else {
            if (const auto decoded = CongestionSegment::fromJson(object); !decoded)
                error = decoded.error();
        }
        // An empty key marks the rows that must decode. They end here, since there is no error to
        // look at.
        if (key.isEmpty()) {
            // The message argument may be evaluated even when the check passes, so it tests the
            // optional before calling message().
            QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
            return;
        }
        QVERIFY(error.has_value());
        QCOMPARE(error->key, key);
        QVERIFY(error->message().contains(key));
    }
};

// This expands to a main() of its own, so the file is built as a separate test program. It creates
// a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(RouteModelTest)
#include "tst_routemodel.moc"
