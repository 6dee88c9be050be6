/*
 * Checks the mock traffic provider, which makes up route, incident and congestion answers from
 * settable knobs and, when one has been captured, from a live result. Each case builds its own
 * clock and mock, sets knobs or captures routes, then reads the answer through makeResult,
 * buildFallback or the fetch coroutines, so no state passes between cases. Knobs are in minutes
 * while routes carry seconds, which is why expected times are written as minutes times 60. Time
 * and randomness are injected through the fake clock and the random source, and that makes exact
 * comparison of timestamps and congestion walks possible.
 */
#include "providers/MockTrafficProvider.h"
#include "support/FakeClock.h"

#include <QCoroTask>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace tolvane;
using tolvane::test::FakeClock;

namespace {

// Builds one route as a live fetch might deliver it. Both times are in seconds, unlike the mock's
// minute knobs, so 1790 here becomes 29.83 minutes before capture rounds it.
Route capturedRoute(QString name, double travel, double normal, double distance, QList<Coordinate> line)
{
    return Route::make(std::move(name), travel, normal, distance, std::move(line));
}

// Makes a straight line of count points, 0.01 degrees of latitude apart. Giving each captured
// route its own longitude and count lets a test tell whose geometry ended up in the answer.
// Repeating a call with the same arguments repeats the same arithmetic, so the lists compare
// equal.
QList<Coordinate> line(int count, double longitude = -80)
{
    QList<Coordinate> points;
    for (int i = 0; i < count; ++i)
        points.append(Coordinate{40.0 + i * 0.01, longitude});
    return points;
}

// A random source that always answers the middle of the range asked for.
double middle(double low, double high)
{
    return (low + high) / 2;
}

} // namespace

// Qt Test runs each private slot as a case, except that a slot ending in _data supplies rows for
// the slot of the same name. A failed QCOMPARE or QVERIFY returns from the current function, so
// size checks placed ahead of at() calls also guard those calls.
class MockTrafficProviderTest : public QObject {
    Q_OBJECT
private slots:
    void defaultKnobsGiveSampleCommute()
    {
        // The clock is declared before the mock because locals are destroyed in reverse order, so
        // the mock never outlives the clock it was given.
        FakeClock clock;
        MockTrafficProvider mock(clock);
        QCOMPARE(mock.name(), QStringLiteral("mock"));
        QCOMPARE(mock.capabilities(), (ProviderCapabilities{true, true}));
        QVERIFY(!mock.requiresMapboxAttribution());
        QVERIFY(!mock.capturedResult().has_value());

        // Any places and options: the answer comes from the knobs.
        const auto fetched = QCoro::waitFor(
            mock.fetchRoutes(Coordinate{1, 2}, Coordinate{3, 4}, RouteRequestOptions{1, false}, {}));
        // waitFor runs an event loop until the coroutine finishes, so the answer is ready here
        // without any signal handling.
        QVERIFY(fetched.has_value());
        const RouteResult &result = *fetched;
        QCOMPARE(result.routes.size(), 3);
        // Each alternate adds 8 minutes and 2000 of distance to the one before: 25, 33, 41 minutes
        // and 20000, 22000, 24000. The id joins name, distance and number of points with dashes,
        // so changing the sample line's length changes every id here.
        const struct {
            const char *name;
            double minutes;
            double distance;
            const char *id;
        } expected[] = {{"via I-285 S", 25, 20000, "via I-285 S-20000-20"},
                        {"via Peachtree Rd", 33, 22000, "via Peachtree Rd-22000-20"},
                        {"via GA-400 N", 41, 24000, "via GA-400 N-24000-20"}};
        for (int i = 0; i < 3; ++i) {
            const Route &route = result.routes.at(i);
            QCOMPARE(route.name, QString::fromUtf8(expected[i].name));
            QCOMPARE(route.travelTime, expected[i].minutes * 60);
            QCOMPARE(route.normalTravelTime, expected[i].minutes * 60);
            QCOMPARE(route.distance, expected[i].distance);
            QCOMPARE(route.id, QString::fromUtf8(expected[i].id));
            QCOMPARE(route.polylineCoordinates, MockTrafficProvider::samplePolyline());
            QVERIFY(route.advisoryNotices.isEmpty());
            // With congestion off the optional itself is empty, which differs from a present but
            // empty list.
            QVERIFY(!route.segmentCongestion.has_value());
        }
        QCOMPARE(MockTrafficProvider::samplePolyline().size(), 20);
        QCOMPARE(MockTrafficProvider::samplePolyline().first(), (Coordinate{34.0232, -84.3616}));
        QCOMPARE(MockTrafficProvider::samplePolyline().last(), (Coordinate{33.749, -84.388}));
        QVERIFY(result.incidents.isEmpty());
        // The default age is 3 minutes, so the stamp lies 180 seconds before the fake clock's
        // present.
        QCOMPARE(result.fetchedAt, clock.now().addSecs(-180));

        const auto freeFlow = QCoro::waitFor(mock.fetchFreeFlowTime(Coordinate{}, Coordinate{}, {}));
        QVERIFY(freeFlow.has_value());
        QCOMPARE(*freeFlow, 1500.0);
    }

    // Capturing a result with routes overwrites both minute knobs from the first route, but by
    // different rules: travel time is rounded and normal time is cut. The chosen seconds separate
    // the two, since 1859 s would give 31 if rounded and 1790 s would give 29 if cut.
    void captureSeedsMinutes()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        // The spy has to be connected before the capture, as it records only signals emitted after
        // its construction.
        QSignalSpy travelSpy(&mock, &MockTrafficProvider::travelTimeMinutesChanged);
        RouteResult live;
        live.routes = {capturedRoute("Main", 1790, 1859, 9000, line(5))};
        mock.capture(live);
        QCOMPARE(mock.travelTimeMinutes(), 30.0); // 29.83 rounds to 30
        QCOMPARE(mock.normalTimeMinutes(), 30.0); // 30.98 is cut to 30
        QCOMPARE(travelSpy.count(), 1);
        QVERIFY(mock.capturedResult().has_value());

        live.routes = {capturedRoute("Main", 1770, 1799.9, 9000, line(5))}; // 29.5 rounds away from zero
        mock.capture(live);
        QCOMPARE(mock.travelTimeMinutes(), 30.0);
        // 1799.9 s is 29.998 minutes, so even a value just short of 30 is cut to 29.
        QCOMPARE(mock.normalTimeMinutes(), 29.0);

        // No routes: kept, knobs untouched. None: cleared, knobs untouched.
        mock.setTravelTimeMinutes(44);
        // 44 differs from the 30 seeded earlier, so a capture that wrongly touched the knob would
        // show.
        mock.capture(RouteResult{});
        QVERIFY(mock.capturedResult().has_value());
        QCOMPARE(mock.travelTimeMinutes(), 44.0);
        mock.capture(std::nullopt);
        QVERIFY(!mock.capturedResult().has_value());
        QCOMPARE(mock.travelTimeMinutes(), 44.0);
        QCOMPARE(mock.normalTimeMinutes(), 29.0);
        // Once the capture is cleared, the main route takes its built-in name again instead of
        // "Main".
        QCOMPARE(mock.makeResult().routes.first().name, QStringLiteral("via I-285 S"));
    }

    // The captured main route supplies name, distance and line, while its times are rebuilt from
    // the knobs. Distances, point counts and longitudes all differ between the three captured
    // routes so that a mix-up between them cannot pass.
    void capturedResultKeepsGeometry()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        RouteResult live;
        live.routes = {capturedRoute("I-75 N", 1500, 1400, 30000, line(7, -81)),
                       capturedRoute("Alt A", 1600, 1500, 31000, line(4, -82)),
                       capturedRoute("Alt B", 1700, 1600, 32000, line(3, -83))};
        mock.capture(live);
        // Three alternates are asked for but only two were captured, which forces the third to
        // wrap round to the first captured one.
        mock.setAlternateRouteCount(3);
        mock.setAlternateDelayMinutes(5);
        mock.setIncludeIncidents(true);
        // An age of zero makes the expected stamp equal the clock's present exactly.
        mock.setLastUpdatedMinutesAgo(0);

        const RouteResult result = mock.makeResult();
        QCOMPARE(result.routes.size(), 4);
        const Route &main = result.routes.at(0);
        QCOMPARE(main.name, QStringLiteral("I-75 N"));
        QCOMPARE(main.travelTime, 25.0 * 60);
        // 1400 s is 23.33 minutes and the knob keeps 23, so the route reports 1380 s and not the
        // captured 1400.
        QCOMPARE(main.normalTravelTime, 23.0 * 60);
        QCOMPARE(main.distance, 30000.0);
        QCOMPARE(main.polylineCoordinates, line(7, -81));
        QCOMPARE(main.advisoryNotices, QStringList{"Construction on main route"});
        QCOMPARE(main.id, QStringLiteral("I-75 N-30000-7"));

        // Captured alternates lend distance and line in turn; names always come from the table.
        const struct {
            const char *name;
            double distance;
            int points;
            double longitude;
            double delayMinutes;
        } alternates[] = {{"via Peachtree Rd", 31000, 4, -82, 5},
                          {"via GA-400 N", 32000, 3, -83, 10},
                          {"via I-75 N", 31000, 4, -82, 15}};
        for (int i = 0; i < 3; ++i) {
            const Route &route = result.routes.at(i + 1);
            QCOMPARE(route.name, QString::fromUtf8(alternates[i].name));
            QCOMPARE(route.distance, alternates[i].distance);
            QCOMPARE(route.polylineCoordinates, line(alternates[i].points, alternates[i].longitude));
            QCOMPARE(route.travelTime, (25 + alternates[i].delayMinutes) * 60);
            // The delay is added to the normal time as well as the travel time, so the gap between
            // the two stays at 2 minutes on every alternate.
            QCOMPARE(route.normalTravelTime, (23 + alternates[i].delayMinutes) * 60);
            QVERIFY(route.advisoryNotices.isEmpty());
        }
        // Incidents along the main route's line, clamped to its last point.
        QCOMPARE(result.incidents.size(), 2);
        QCOMPARE(result.incidents.at(0).location, line(7, -81).at(3));
        // The second incident is normally placed at index 8, but this line has 7 points, so it
        // lands on index 6.
        QCOMPARE(result.incidents.at(1).location, line(7, -81).at(6));
        QCOMPARE(result.fetchedAt, clock.now());
    }

    // A captured result with no routes still counts as captured: the main route is left out rather
    // than replaced by the built-in one. The alternates keep their own positions in the series, so
    // the first one still has 25 + 8 = 33 minutes and a distance of 22000.
    void capturedResultWithoutRoutes()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.capture(RouteResult{});
        mock.setIncludeIncidents(true);
        const RouteResult result = mock.makeResult();
        QCOMPARE(result.routes.size(), 2); // no main route
        QCOMPARE(result.routes.at(0).name, QStringLiteral("via Peachtree Rd"));
        QCOMPARE(result.routes.at(0).distance, 22000.0);
        QCOMPARE(result.routes.at(1).distance, 24000.0);
        QCOMPARE(result.routes.at(0).polylineCoordinates, MockTrafficProvider::samplePolyline());
        QCOMPARE(result.routes.at(0).travelTime, 33.0 * 60);
        QCOMPARE(result.incidents.size(), 2);
        // With no main route, incidents are still produced and sit on the sample line, the first
        // at index 3.
        QCOMPARE(result.incidents.first().location, MockTrafficProvider::samplePolyline().at(3));

        // Nothing at all to place incidents on: the sample line stands in.
        mock.setAlternateRouteCount(0);
        const RouteResult empty = mock.makeResult();
        QVERIFY(empty.routes.isEmpty());
        QCOMPARE(empty.incidents.size(), 2);
    }

    // When only a main route was captured, alternates have no geometry to borrow. They reuse the
    // main line and grow its distance by 2000 per step: 5000, 7000, 9000.
    void capturedMainWithoutAlternatesGrowsDistance()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        RouteResult live;
        live.routes = {capturedRoute("Solo", 600, 600, 5000, line(2))};
        mock.capture(live);
        const RouteResult result = mock.makeResult();
        QCOMPARE(result.routes.size(), 3);
        QCOMPARE(result.routes.at(1).distance, 7000.0);
        QCOMPARE(result.routes.at(2).distance, 9000.0);
        QCOMPARE(result.routes.at(2).polylineCoordinates, line(2));
    }

    // The name table holds five alternates. Beyond that the name is numbered by the alternate's
    // position counted from 1, so the sixth is "via Alt Route 6".
    void numberedAlternateNames()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setAlternateRouteCount(7);
        const RouteResult result = mock.buildFallback();
        QStringList names;
        for (const Route &route : result.routes)
            names.append(route.name);
        QCOMPARE(names,
                 (QStringList{"via I-285 S", "via Peachtree Rd", "via GA-400 N", "via I-75 N",
                              "via Roswell Rd", "via Piedmont Ave", "via Alt Route 6", "via Alt Route 7"}));
        // The seventh alternate gets 20000 + 14000 = 34000 of distance and 25 + 56 = 81 minutes,
        // so the steps go on growing past the end of the name table.
        QCOMPARE(result.routes.last().distance, 20000.0 + 7 * 2000);
        QCOMPARE(result.routes.last().travelTime, (25.0 + 7 * 8) * 60);
    }

    // Supplies the rows for incidentsBySeverity, which runs once for each. The column names and
    // types must match the QFETCH lines there, or the fetch fails at run time.
    void incidentsBySeverity_data()
    {
        QTest::addColumn<IncidentSeverity>("severity");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QList<int>>("points");
        const QString row1 = "Slow traffic near Peachtree Rd";
        const QString row2 = "Rain reducing visibility on I-75 N";
        const QString row3 = QString::fromUtf8("Lane closures on I-285 S \u2014 construction zone");
        const QString row4 = "Right lane blocked on GA-400 S near exit 7";
        const QString row5 = "Multi-vehicle accident on GA-400 S near exit 5";
        // The minor setting has only two incidents to offer, so asking for three yields two.
        QTest::newRow("minor, 3 asked")
            << IncidentSeverity::minor << 3 << QStringList{row1, row2} << QList<int>{3, 8};
        // The severity limit selects both the incidents and their order. Under major the accident
        // is gone and the lane closures come first, whereas under severe the accident leads.
        QTest::newRow("major, 3 asked")
            << IncidentSeverity::major << 3 << QStringList{row3, row4, row1} << QList<int>{3, 8, 13};
        QTest::newRow("severe, 3 asked")
            << IncidentSeverity::severe << 3 << QStringList{row5, row3, row1} << QList<int>{3, 8, 13};
        // Asking for more than is available is capped at three and nothing is repeated.
        QTest::newRow("severe, 9 asked")
            << IncidentSeverity::severe << 9 << QStringList{row5, row3, row1} << QList<int>{3, 8, 13};
        QTest::newRow("major, default 2")
            << IncidentSeverity::major << 2 << QStringList{row3, row4} << QList<int>{3, 8};
        QTest::newRow("none asked") << IncidentSeverity::severe << 0 << QStringList{} << QList<int>{};
    }
    void incidentsBySeverity()
    {
        QFETCH(IncidentSeverity, severity);
        QFETCH(int, count);
        QFETCH(QStringList, descriptions);
        QFETCH(QList<int>, points);
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setIncludeIncidents(true);
        mock.setMaxSeverity(severity);
        mock.setIncidentCount(count);
        const RouteResult result = mock.makeResult();
        QStringList got;
        for (const TrafficIncident &incident : result.incidents)
            got.append(incident.description);
        // Comparing the whole list first stops the case on a wrong count, so the at(k) calls below
        // stay within range.
        QCOMPARE(got, descriptions);
        for (int k = 0; k < points.size(); ++k)
            QCOMPARE(result.incidents.at(k).location, MockTrafficProvider::samplePolyline().at(points.at(k)));
        // Only the main route carries the advisory.
        QCOMPARE(result.routes.first().advisoryNotices, QStringList{"Construction on main route"});
        // The advisory is expected in the "none asked" row too, so it depends on incidents being
        // switched on and not on how many are placed.
        QVERIFY(result.routes.at(1).advisoryNotices.isEmpty());
    }

    // Checks the remaining fields, which the severity table leaves out. With a severe limit and a
    // count of 2, the accident comes first and the lane closures second.
    void incidentTemplatesCarryEveryField()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setIncludeIncidents(true);
        mock.setMaxSeverity(IncidentSeverity::severe);
        mock.setIncidentCount(2);
        const RouteResult result = mock.makeResult();
        const TrafficIncident &accident = result.incidents.at(0);
        QCOMPARE(accident.severity, IncidentSeverity::severe);
        QCOMPARE(accident.type, IncidentType::accident);
        QVERIFY(accident.isClosed);
        QCOMPARE(accident.affectedRoads, (QStringList{"GA-400 S", "I-285"}));
        QCOMPARE(accident.lanesBlocked, (QStringList{"left", "left center", "right center"}));
        const TrafficIncident &works = result.incidents.at(1);
        QCOMPARE(works.severity, IncidentSeverity::major);
        QCOMPARE(works.type, IncidentType::construction);
        QVERIFY(!works.isClosed);
        QCOMPARE(works.affectedRoads, QStringList{"I-285 S"});
        QCOMPARE(works.lanesBlocked, (QStringList{"right", "right center"}));

        // The same mock is reused: makeResult works from the knobs as they stand at the call, so
        // the new limit applies at once.
        mock.setMaxSeverity(IncidentSeverity::minor);
        // Taken as a copy, because at() returns a reference into a result that is gone once this
        // statement ends.
        const TrafficIncident weather = mock.makeResult().incidents.at(1);
        QCOMPARE(weather.type, IncidentType::weather);
        QCOMPARE(weather.severity, IncidentSeverity::minor);
        QVERIFY(weather.lanesBlocked.isEmpty());
    }

    // Recomputes the congestion walk beside the mock. Each segment moves the value 5% of the way
    // to a target derived from travel time over normal time. The fixed random source removes the
    // noise, leaving a curve that can be calculated by hand.
    void congestionFollowsTheWalk()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setIncludeCongestion(true);
        mock.setRandomSource(middle); // start 12.5, no noise
        mock.setTravelTimeMinutes(59);
        mock.setNormalTimeMinutes(31); // target (59/31 - 1) x 120 = 108.4, clamped to 95

        const RouteResult result = mock.makeResult();
        for (const Route &route : result.routes) {
            QVERIFY(route.segmentCongestion.has_value());
            // Congestion belongs to the stretches between points, so 20 points give 19 segments.
            QCOMPARE(route.segmentCongestion->size(), 19);
        }
        double current = 12.5;
        const auto &segments = *result.routes.first().segmentCongestion;
        for (const CongestionSegment &segment : segments) {
            // The step comes before the comparison, so the starting 12.5 is never reported: the
            // first value is 12.5 + 82.5 x 0.05 = 16.625. The running value stays unrounded, since
            // rounding applies only to the reported number.
            current += (95 - current) * 0.05;
            QCOMPARE(segment.numeric, std::optional<int>(int(std::lround(current))));
        }
        QCOMPARE(segments.first().numeric, std::optional<int>(17)); // 16.625
        QCOMPARE(segments.first().level, CongestionLevel::low);
        // After 19 steps the value is 95 - 82.5 x 0.95^19, about 63.9, which rounds to 64 and
        // falls in the heavy band from 60 to 84.
        QCOMPARE(segments.last().numeric, std::optional<int>(64));
        QCOMPARE(segments.last().level, CongestionLevel::heavy);

        // Equal minutes aim at 5: the walk sinks from its start.
        mock.setTravelTimeMinutes(25);
        mock.setNormalTimeMinutes(25);
        // The result is kept in a named variable because calm refers into it.
        const RouteResult calmResult = mock.makeResult();
        const auto &calm = *calmResult.routes.first().segmentCongestion;
        QCOMPARE(calm.last().numeric, std::optional<int>(8)); // 5 + 7.5 x 0.95^19
        for (const CongestionSegment &segment : calm)
            QCOMPARE(segment.level, CongestionLevel::low);

        // No normal time, or times that are not numbers: the target is 5 too.
        for (const auto &[travel, normal] : {std::pair{40.0, 0.0}, std::pair{std::nan(""), 25.0}}) {
            // 40 / 0 would be infinite and clamp to the 95 end, and NaN passes through an ordinary
            // clamp unchanged. Both therefore have to end in the same calm value of 8 as equal
            // times do.
            mock.setTravelTimeMinutes(travel);
            mock.setNormalTimeMinutes(normal);
            QCOMPARE(mock.makeResult().routes.first().segmentCongestion->last().numeric,
                     std::optional<int>(8));
        }
    }

    // Covers two properties under real noise: equal seeds give equal congestion on every route,
    // and each level agrees with its number.
    void congestionLevelsAndSeededRepeats()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setIncludeCongestion(true);
        mock.setTravelTimeMinutes(59);
        mock.setNormalTimeMinutes(31);
        mock.setAlternateRouteCount(40); // a long walk across every level
        auto seeded = [](quint32 seed) {
            // The generator is held by shared pointer so that copies of the returned function
            // advance one common sequence. It also lets the lambda, whose captures are const, draw
            // from the generator.
            auto generator = std::make_shared<QRandomGenerator>(seed);
            return [generator](double low, double high) {
                return low + generator->generateDouble() * (high - low);
            };
        };
        mock.setRandomSource(seeded(7));
        const RouteResult first = mock.makeResult();
        // A fresh generator with the same seed restarts the sequence. Without it the second result
        // would carry on from where the first stopped.
        mock.setRandomSource(seeded(7));
        const RouteResult again = mock.makeResult();

        QSet<CongestionLevel> seen;
        for (qsizetype r = 0; r < first.routes.size(); ++r) {
            QCOMPARE(first.routes.at(r).segmentCongestion, again.routes.at(r).segmentCongestion);
            for (const CongestionSegment &segment : *first.routes.at(r).segmentCongestion) {
                QVERIFY(segment.numeric.has_value());
                const int value = *segment.numeric;
                QVERIFY(value >= 0 && value <= 100);
                // The level is judged on the rounded number, so a walk at 39.6 reports 40 and must
                // be moderate. The lower bounds are inclusive: 40, 60 and 85 each open the next
                // level.
                const CongestionLevel expected = value < 40   ? CongestionLevel::low
                                                 : value < 60 ? CongestionLevel::moderate
                                                 : value < 85 ? CongestionLevel::heavy
                                                              : CongestionLevel::severe;
                QCOMPARE(segment.level, expected);
                seen.insert(segment.level);
            }
        }
        // Guards against an empty proof: the band checks above mean little unless all four levels
        // turned up.
        QCOMPARE(seen.size(), 4);
    }

    // The segment count is one less than the number of points but never below one. Two points give
    // 1, and a line with no points also gives 1 rather than -1 or none.
    void congestionOfShortLines()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setIncludeCongestion(true);
        mock.setRandomSource(middle);
        RouteResult live;
        live.routes = {capturedRoute("Short", 600, 600, 500, line(2))};
        mock.capture(live);
        for (const Route &route : mock.makeResult().routes)
            QCOMPARE(route.segmentCongestion->size(), 1);
        live.routes = {capturedRoute("Point", 600, 600, 0, {})};
        mock.capture(live);
        // The built-in sample line would give 19 here, so a single segment also shows that the
        // empty captured line was not swapped for it.
        QCOMPARE(mock.makeResult().routes.first().segmentCongestion->size(), 1);
    }

    // Free-flow time is the normal-minutes knob times 60. Zero is passed on as a valid 0 s, and
    // fractions survive: 12.5 minutes give 750 s.
    void freeFlowFollowsNormalMinutes()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        mock.setNormalTimeMinutes(0);
        QCOMPARE(*QCoro::waitFor(mock.fetchFreeFlowTime(Coordinate{}, Coordinate{}, {})), 0.0);
        mock.setNormalTimeMinutes(12.5);
        QCOMPARE(*QCoro::waitFor(mock.fetchFreeFlowTime(Coordinate{}, Coordinate{}, {})), 750.0);
    }

    // Setters emit on every write, even when the value stays the same. Here 2 is already the
    // default, yet it counts as one of the two signals.
    void everyWriteNotifies()
    {
        FakeClock clock;
        MockTrafficProvider mock(clock);
        QSignalSpy spy(&mock, &MockTrafficProvider::alternateRouteCountChanged);
        mock.setAlternateRouteCount(2); // equal value
        // Writing by property name takes the meta-object route and must notify just as the direct
        // setter does.
        mock.setProperty("alternateRouteCount", 4);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(mock.alternateRouteCount(), 4);
    }
};

// Runs the cases under a QCoreApplication, which gives the awaited coroutines an event loop
// without needing a display. The moc include has to follow because the Q_OBJECT class is defined
// in a source file rather than a header.
QTEST_GUILESS_MAIN(MockTrafficProviderTest)
#include "tst_mocktrafficprovider.moc"
