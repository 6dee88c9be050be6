// The route map's rules apart from painting: what a rebuild draws, when it happens at all, when
// the region is fitted, and how lines and markers look.

#include "model/Route.h"
#include "model/TrafficIncident.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/maps/MapViewport.h"
#include "ui/maps/RouteMapController.h"
#include "ui/parts/RouteMood.h"

#include <QtTest>

#include <functional>

using namespace tolvane;

namespace {

// A piece's colour is its mood's: congestion stretches by their own, a route without congestion data
// by the mood its card shows (the primary route's mood of the content).
constexpr TrafficMood kGreen = TrafficMood::clear;
constexpr TrafficMood kAmber = TrafficMood::moderate;
constexpr TrafficMood kRed = TrafficMood::heavy;
constexpr TrafficMood kGray = TrafficMood::unknown;
// Moderate on purpose: the row with one heavy segment can then tell the route's own mood from the
// segment's.
constexpr TrafficMood kRouteMood = TrafficMood::moderate;

// Each point lies 0.01 degrees north and west of the one before, so line(6) runs from (47.60,
// -122.30) to (47.65, -122.35). Another start latitude gives a parallel line that shares no point
// list with it.
QList<Coordinate> line(int count, double startLatitude = 47.60)
{
    QList<Coordinate> points;
    for (int i = 0; i < count; ++i)
        points.append({startLatitude + 0.01 * i, -122.30 - 0.01 * i});
    return points;
}

// No numeric value, so the mood has to come from the level alone.
CongestionSegment level(CongestionLevel value)
{
    return {value, std::nullopt};
}

QList<CongestionSegment> levels(std::initializer_list<CongestionLevel> values)
{
    QList<CongestionSegment> segments;
    for (CongestionLevel value : values)
        segments.append(level(value));
    return segments;
}

// Times and distance are the same for every route here. Name, distance and point count show up in
// the id, as in "SR 99-12000-4", so changing 12000 or a line's length also changes the ids the
// selection rows spell out.
Route route(const QString &name, QList<Coordinate> points,
            std::optional<QList<CongestionSegment>> congestion = std::nullopt)
{
    return Route::make(name, 1500, 1200, 12000, std::move(points), {}, std::move(congestion));
}

// Placed on the fourth point of line(6), with no roads or lanes, so tests add just the field they
// are about.
TrafficIncident incident(IncidentSeverity severity = IncidentSeverity::minor)
{
    return TrafficIncident{
        QStringLiteral("Crash"), severity, {47.63, -122.33}, IncidentType::accident, false, {}, {}};
}

// The shared starting content: a primary route of six points with one congestion segment for each
// of its five gaps, an alternate of four points without congestion, and ends equal to the
// primary's first and last points. The mood, the selection, the recenter trigger and endsKnown
// keep their defaults, and tests set them as needed.
RouteMapContent commute(bool interactive = true)
{
    RouteMapContent content;
    content.routes = {route(QStringLiteral("I-5 N"), line(6),
                            levels({CongestionLevel::low, CongestionLevel::low, CongestionLevel::heavy,
                                    CongestionLevel::heavy, CongestionLevel::low})),
                      route(QStringLiteral("SR 99"), line(4, 47.55))};
    content.originCoordinate = {47.60, -122.30};
    content.destinationCoordinate = {47.65, -122.35};
    content.incidents = {incident()};
    content.isInteractive = interactive;
    return content;
}

// Keeps the order of the overlays, so the pieces can be compared by index along the route.
QList<TaggedPolyline> primaryLines(const RouteMapRebuild &rebuild)
{
    QList<TaggedPolyline> pieces;
    for (const TaggedPolyline &polyline : rebuild.overlays) {
        if (polyline.isPrimary)
            pieces.append(polyline);
    }
    return pieces;
}

using Change = std::function<void(RouteMapContent &)>;

} // namespace

// QFETCH and addColumn carry values through the meta-type system, so every type used as a column
// has to be declared, outside any namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QList<tolvane::CongestionSegment>>)
Q_DECLARE_METATYPE(tolvane::CongestionSegment)
Q_DECLARE_METATYPE(tolvane::TrafficIncident)
Q_DECLARE_METATYPE(tolvane::IncidentSeverity)

class RouteMapControllerTest : public QObject {
    Q_OBJECT
private slots:
    // Before a route the map draws nothing on the base map, shows where the commute's two ends
    // are (or a view of the world while they are unknown), and keeps the recenter for later.
    void emptyListDrawsNothingAndKeepsTheRecenterForLater()
    {
        RouteMapController controller(true);
        RouteMapContent content = commute();
        content.routes.clear();
        // Set while there are no routes to recenter on, to see that it is not used up early.
        content.recenterTrigger = QUuid::createUuid();
        const std::optional<RouteMapRebuild> unknownEnds = controller.update(content);
        QVERIFY(unknownEnds);
        // With the ends unknown, the coordinates in the content are ignored and the default world
        // rectangle is shown, without animation.
        QCOMPARE(unknownEnds->fits, (QList<RouteMapFit>{RouteMapFit{RouteMapController::kDefaultWorld, 40, false}}));

        // Nothing but this flag changes, and it has to be enough for a new rebuild and a new fit.
        content.endsKnown = true;
        const std::optional<RouteMapRebuild> empty = controller.update(content);
        QVERIFY(empty);
        QVERIFY(empty->overlays.isEmpty());
        QVERIFY(empty->pins.isEmpty());
        QVERIFY(empty->incidents.isEmpty());
        QCOMPARE(empty->fits.size(), 1);
        QVERIFY(empty->fits.first().world.contains(WebMercator::project(content.originCoordinate)));
        QVERIFY(empty->fits.first().world.contains(WebMercator::project(content.destinationCoordinate)));
        // Holding both ends would also be true of a far larger rectangle, so the width shows that
        // the fit is close around them.
        QVERIFY(empty->fits.first().world.width() < 0.01);
        // Still empty: the trigger counts as handled only once it has been acted on.
        QVERIFY(!controller.lastRecenterTrigger());
        // Shown once: a redraw that changes something else leaves the user's view alone.
        content.primaryMood = TrafficMood::heavy;
        // The mood change has to cause a rebuild, as the result is dereferenced without a check;
        // what is tested is that it brings no fit.
        QVERIFY(controller.update(content)->fits.isEmpty());

        // The trigger is still new when the routes come: the fit, then the animated recenter.
        RouteMapContent withRoutes = commute();
        // The very same id as before, not a new one. The recenter below therefore shows that the
        // earlier updates left it pending.
        withRoutes.recenterTrigger = content.recenterTrigger;
        const std::optional<RouteMapRebuild> rebuild = controller.update(withRoutes);
        QVERIFY(rebuild);
        // The order matters: the plain first fit sets the region, and the animated one comes last.
        QCOMPARE(rebuild->fits.size(), 2);
        QCOMPARE(rebuild->fits.last().animated, true);
        QCOMPARE(rebuild->fits.last().padding, 40.0);
        QCOMPARE(controller.lastRecenterTrigger(), content.recenterTrigger);
        QCOMPARE(rebuild->pins.size(), 2);
        QCOMPARE(rebuild->pins[0].annotationType, RouteAnnotationType::origin);
        QCOMPARE(rebuild->pins[1].annotationType, RouteAnnotationType::destination);
    }

    void primaryRouteFollowsTheSelection_data()
    {
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<int>("primary");
        QTest::newRow("none selected") << std::optional<QString>() << 0;
        // The id is written out by hand, so it has to match what Route::make builds for the second
        // route of commute: its name, distance and point count.
        QTest::newRow("second selected") << std::optional<QString>(QStringLiteral("SR 99-12000-4")) << 1;
        // An id that matches no route, such as one from an earlier result, falls back to the first
        // route.
        QTest::newRow("unmatched") << std::optional<QString>(QStringLiteral("gone-1-2")) << 0;
    }

    void primaryRouteFollowsTheSelection()
    {
        QFETCH(std::optional<QString>, selected);
        QFETCH(int, primary);
        RouteMapContent content = commute();
        content.selectedRouteID = selected;
        QCOMPARE(content.primaryRouteIndex(), primary);

        RouteMapController controller(true);
        const std::optional<RouteMapRebuild> rebuild = controller.update(content);
        QVERIFY(rebuild);
        // The alternates come first and are drawn below the primary route's pieces.
        const TaggedPolyline &alternate = rebuild->overlays.first();
        QCOMPARE(alternate.isPrimary, false);

        // With two routes, 1 - primary is the index of the other one.
        QCOMPARE(alternate.points, content.routes[1 - primary].polylineCoordinates);
        QCOMPARE(rebuild->overlays.last().isPrimary, true);
        // The fit follows the primary route's own points, so it moves to the alternate when that
        // one is selected. The bounds are dereferenced directly, which needs a line with points.
        QCOMPARE(rebuild->fits.first().world,
                 *WebMercator::bounds(content.routes[primary].polylineCoordinates));
    }

    void primaryPieces_data()
    {
        // Segment i lies between points i and i + 1. Neighbouring segments of one mood join into
        // one piece, and a piece starts on the point where the last one ended, so that no gap
        // shows between colours.
        QTest::addColumn<int>("pointCount");
        QTest::addColumn<std::optional<QList<CongestionSegment>>>("congestion");
        // Each piece: first point, last point, mood.
        QTest::addColumn<QList<int>>("firstPoints");
        QTest::addColumn<QList<int>>("lastPoints");
        QTest::addColumn<QList<TrafficMood>>("moods");

        QTest::newRow("no congestion: one default line")
            << 6 << std::optional<QList<CongestionSegment>>() << QList<int>{0} << QList<int>{5}
            << QList<TrafficMood>{kRouteMood};
        // A single segment is not used for colouring: the whole line is drawn in the route's mood,
        // moderate here, and not in the segment's heavy.
        QTest::newRow("one segment: one default line")
            << 6 << std::optional<QList<CongestionSegment>>(levels({CongestionLevel::heavy})) << QList<int>{0}
            << QList<int>{5} << QList<TrafficMood>{kRouteMood};
        // Segments 0 and 1 cover points 0 to 2, segments 2 and 3 points 2 to 4, and segment 4
        // points 4 to 5.
        QTest::newRow("low low heavy heavy low: three pieces")
            << 6
            << std::optional<QList<CongestionSegment>>(
                   levels({CongestionLevel::low, CongestionLevel::low, CongestionLevel::heavy,
                           CongestionLevel::heavy, CongestionLevel::low}))
            << QList<int>{0, 2, 4} << QList<int>{2, 4, 5} << QList<TrafficMood>{kGreen, kRed, kGreen};
        // Five segments reach only point 5, so points 6 to 9 belong to no piece.
        QTest::newRow("10 points, 5 segments: first 6 points only")
            << 10
            << std::optional<QList<CongestionSegment>>(
                   levels({CongestionLevel::low, CongestionLevel::moderate, CongestionLevel::moderate,
                           CongestionLevel::low, CongestionLevel::low}))
            << QList<int>{0, 1, 3} << QList<int>{1, 3, 5} << QList<TrafficMood>{kGreen, kAmber, kGreen};
        // Builds 2 low, 7 unknown and 11 severe segments. Ten points have nine gaps, used up by
        // the first two kinds, so any severe segment that were wrongly drawn would show as a red
        // piece.
        QList<CongestionSegment> twenty = levels({CongestionLevel::low, CongestionLevel::low});
        for (int i = 0; i < 18; ++i)
            twenty.append(level(i < 7 ? CongestionLevel::unknown : CongestionLevel::severe));
        QTest::newRow("10 points, 20 segments: the extra 11 ignored")
            << 10 << std::optional<QList<CongestionSegment>>(twenty) << QList<int>{0, 2} << QList<int>{2, 9}
            << QList<TrafficMood>{kGreen, kGray};
        // Numeric 70, the severe level and numeric 65 over a low level all come out heavy. Pieces
        // are joined by the resulting mood and not by equal segments, so one piece covers points 0
        // to 3.
        QTest::newRow("numeric and level of one colour merge")
            << 4
            << std::optional<QList<CongestionSegment>>(QList<CongestionSegment>{
                   {CongestionLevel::heavy, 70}, level(CongestionLevel::severe), {CongestionLevel::low, 65}})
            << QList<int>{0} << QList<int>{3} << QList<TrafficMood>{kRed};
        // One point has no gap to draw, whatever congestion comes with it. The map still has to
        // produce a rebuild.
        QTest::newRow("single point: no primary line")
            << 1
            << std::optional<QList<CongestionSegment>>(levels({CongestionLevel::low, CongestionLevel::heavy}))
            << QList<int>{} << QList<int>{} << QList<TrafficMood>{};
    }

    void primaryPieces()
    {
        QFETCH(int, pointCount);
        QFETCH(std::optional<QList<CongestionSegment>>, congestion);
        QFETCH(QList<int>, firstPoints);
        QFETCH(QList<int>, lastPoints);
        QFETCH(QList<TrafficMood>, moods);

        const QList<Coordinate> points = line(pointCount);
        RouteMapContent content = commute();
        // Only the one route, so there are no alternates and the number of pieces depends on its
        // congestion alone.
        content.routes = {route(QStringLiteral("Only"), points, congestion)};
        content.primaryMood = kRouteMood;
        RouteMapController controller(false);
        const std::optional<RouteMapRebuild> rebuild = controller.update(content);
        QVERIFY(rebuild);
        const QList<TaggedPolyline> pieces = primaryLines(*rebuild);
        // Compared before the loop, which indexes the expected lists by piece.
        QCOMPARE(pieces.size(), firstPoints.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Both ends are included, hence the + 1: a piece from 2 to 4 is mid(2, 3), three
            // points.
            const QList<Coordinate> expected = points.mid(firstPoints[i], lastPoints[i] - firstPoints[i] + 1);
            QCOMPARE(pieces[i].points, expected);
            QCOMPARE(pieces[i].mood, moods[i]);
            // Drawn in the colour the cards and the popover's line give that mood, on the casing.
            const MapOverlay look = overlayStyle(pieces[i], false);
            QCOMPARE(look.color, Palette::moodMark(moods[i]));
            QCOMPARE(look.casing, std::optional(Palette::routeCasing()));
            QVERIFY(look.casingWidth > 0);
        }
        // Even a one-point route has its region fitted.
        QCOMPARE(rebuild->fits.size(), 1);
    }

    // A numeric value wins over the level, even over severe or unknown. The rows sit on both sides
    // of each limit: below 40 is clear, negative values included, 40 to 59 is moderate, and 60 or
    // more is heavy. Without one the level decides, and severe shares heavy's mood.
    void congestionColours_data()
    {
        QTest::addColumn<CongestionSegment>("segment");
        QTest::addColumn<TrafficMood>("mood");
        QTest::newRow("numeric -5") << CongestionSegment{CongestionLevel::heavy, -5} << kGreen;
        QTest::newRow("numeric 39") << CongestionSegment{CongestionLevel::heavy, 39} << kGreen;
        QTest::newRow("severe with numeric 30") << CongestionSegment{CongestionLevel::severe, 30} << kGreen;
        QTest::newRow("numeric 40") << CongestionSegment{CongestionLevel::low, 40} << kAmber;
        QTest::newRow("numeric 59") << CongestionSegment{CongestionLevel::low, 59} << kAmber;
        QTest::newRow("numeric 60") << CongestionSegment{CongestionLevel::low, 60} << kRed;
        QTest::newRow("unknown with numeric 10") << CongestionSegment{CongestionLevel::unknown, 10} << kGreen;
        QTest::newRow("unknown") << level(CongestionLevel::unknown) << kGray;
        QTest::newRow("low") << level(CongestionLevel::low) << kGreen;
        QTest::newRow("moderate") << level(CongestionLevel::moderate) << kAmber;
        QTest::newRow("heavy") << level(CongestionLevel::heavy) << kRed;
        QTest::newRow("severe") << level(CongestionLevel::severe) << kRed;
    }

    void congestionColours()
    {
        QFETCH(CongestionSegment, segment);
        QFETCH(TrafficMood, mood);
        // The mood and the colour are checked separately, so routeColor cannot drift from the mark
        // colour of the mood that congestionMood gives.
        QCOMPARE(congestionMood(segment), mood);
        QCOMPARE(routeColor(segment), Palette::moodMark(mood));
    }

    // What takes part in the signature redraws; everything else leaves the map untouched.
    void signature_data()
    {
        // Each change edits one fresh copy of commute in place. To extend what a redraw depends
        // on, add a row here for the new field.
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("redraws");
        // The control row: the same content twice must not redraw.
        QTest::newRow("nothing") << Change([](RouteMapContent &) {}) << false;
        // The line's colour follows the mood the route's card shows.
        QTest::newRow("primary mood") << Change([](RouteMapContent &c) { c.primaryMood = TrafficMood::heavy; })
                                      << true;
        // The fields are edited directly, so the id keeps the value it was made with and only the
        // two numbers differ.
        QTest::newRow("travel time and distance") << Change([](RouteMapContent &c) {
            c.routes[0].travelTime += 60;
            c.routes[0].distance += 10;
        }) << false;
        QTest::newRow("advisory notices")
            << Change([](RouteMapContent &c) { c.routes[0].advisoryNotices = {QStringLiteral("Toll")}; })
            << false;
        QTest::newRow("roads and lanes") << Change([](RouteMapContent &c) {
            c.incidents[0].affectedRoads = {QStringLiteral("A1")};
            c.incidents[0].lanesBlocked = {QStringLiteral("left")};
        }) << false;
        // The controller was told at construction whether it is interactive; the flag in the
        // content is no reason to redraw.
        QTest::newRow("interactive flag")
            << Change([](RouteMapContent &c) { c.isInteractive = false; }) << false;
        // No selection already means index 0, so naming the first route's id leaves the primary
        // where it was. The index is what counts, not the id.
        QTest::newRow("selected id naming the same index")
            << Change([](RouteMapContent &c) { c.selectedRouteID = c.routes[0].id; }) << false;
        QTest::newRow("selection of another route")
            << Change([](RouteMapContent &c) { c.selectedRouteID = c.routes[1].id; }) << true;
        QTest::newRow("route name") << Change([](RouteMapContent &c) { c.routes[1].name += u'x'; }) << true;
        // Point 3 is inside the six-point line, so comparing only point counts or end points would
        // miss this change.
        QTest::newRow("a moved point, same count")
            << Change([](RouteMapContent &c) { c.routes[0].polylineCoordinates[3].longitude += 0.01; })
            << true;
        QTest::newRow("an alternate's moved point")
            << Change([](RouteMapContent &c) { c.routes[1].polylineCoordinates[1].latitude -= 0.01; })
            << true;
        QTest::newRow("congestion level") << Change([](RouteMapContent &c) {
            (*c.routes[0].segmentCongestion)[0].level = CongestionLevel::moderate;
        }) << true;
        // Numeric 20 gives the same clear mood as the low level it replaces, and still redraws:
        // the segment's data are compared, not the colour they lead to.
        QTest::newRow("numeric level present")
            << Change([](RouteMapContent &c) { (*c.routes[0].segmentCongestion)[0].numeric = 20; }) << true;
        QTest::newRow("congestion dropped")
            << Change([](RouteMapContent &c) { c.routes[0].segmentCongestion.reset(); }) << true;
        // A shift this small still redraws, as the coordinates are compared without a tolerance.
        // The tolerance for moved ends applies only to fitting the region, tested further down.
        QTest::newRow("origin") << Change([](RouteMapContent &c) { c.originCoordinate.latitude += 1e-9; })
                                << true;
        QTest::newRow("incident severity")
            << Change([](RouteMapContent &c) { c.incidents[0].severity = IncidentSeverity::severe; }) << true;
        QTest::newRow("incident description")
            << Change([](RouteMapContent &c) { c.incidents[0].description = QStringLiteral("Stall"); })
            << true;
        QTest::newRow("incident type")
            << Change([](RouteMapContent &c) { c.incidents[0].type = IncidentType::construction; }) << true;
        QTest::newRow("incident closure")
            << Change([](RouteMapContent &c) { c.incidents[0].isClosed = true; }) << true;
        // The added incident equals the one already there, so duplicates count and are not folded
        // together.
        QTest::newRow("incident added")
            << Change([](RouteMapContent &c) { c.incidents.append(incident()); }) << true;
    }

    void signature()
    {
        QFETCH(Change, change);
        QFETCH(bool, redraws);
        RouteMapController controller(true);
        RouteMapContent content = commute();
        // The first update has nothing to compare with and always draws, which stores the content
        // that the change is measured against.
        QVERIFY(controller.update(content));
        change(content);
        // An empty result means the map is left as it is; a value means a rebuild.
        QCOMPARE(controller.update(content).has_value(), redraws);
        // And again unchanged: untouched.
        QVERIFY(!controller.update(content));
    }

    void interactiveRegionIsKeptUntilAnEndMovesOrARecenter_data()
    {
        // The limit for a moved end lies between 0.0009 and 0.002 degrees, so smaller shifts of
        // the origin keep the view the user has set.
        QTest::addColumn<double>("originShift");
        QTest::addColumn<bool>("refits");
        QTest::newRow("0.0005 degrees") << 0.0005 << false;
        QTest::newRow("0.0009 degrees") << 0.0009 << false;
        QTest::newRow("0.002 degrees") << 0.002 << true;
    }

    void interactiveRegionIsKeptUntilAnEndMovesOrARecenter()
    {
        QFETCH(double, originShift);
        QFETCH(bool, refits);
        RouteMapController controller(true);
        RouteMapContent content = commute();
        const std::optional<RouteMapRebuild> first = controller.update(content);
        QVERIFY(first);
        // The first fit of an interactive map: the primary route's bounds with 40 points of
        // padding, and no animation.
        QCOMPARE(first->fits, (QList<RouteMapFit>{
                                  {*WebMercator::bounds(content.routes[0].polylineCoordinates), 40, false}}));
        QVERIFY(controller.hasSetInitialRegion());

        // Only the end is moved. The routes stay as they are, so a refit can come from nothing but
        // the shift.
        content.originCoordinate.longitude += originShift;
        const std::optional<RouteMapRebuild> moved = controller.update(content);
        QVERIFY(moved);
        // Even a shift too small to refit redraws the lines; redrawing and refitting are decided
        // apart.
        QVERIFY(!moved->overlays.isEmpty());
        QCOMPARE(moved->fits.size(), refits ? 1 : 0);

        // A new trigger animates back to the primary route; the same trigger again changes nothing.
        content.recenterTrigger = QUuid::createUuid();
        // The trigger alone is enough for a rebuild. One fit comes back whether or not the row
        // refitted before, as the initial region is already set and only the recenter is due.
        const std::optional<RouteMapRebuild> recentred = controller.update(content);
        QVERIFY(recentred);
        QCOMPARE(recentred->fits.size(), 1);
        QCOMPARE(recentred->fits[0].animated, true);
        QCOMPARE(recentred->fits[0].padding, 40.0);
        QVERIFY(!controller.update(content));
    }

    // A map that is not interactive has no view of the user's to keep, so each rebuild fits again,
    // with 24 points of padding and no animation.
    void previewRefitsOnEveryRebuild()
    {
        RouteMapController controller(false);
        RouteMapContent content = commute(false);
        for (int round = 0; round < 3; ++round) {
            // The name takes part in the signature, so a new one in every round forces a rebuild;
            // without it, rounds two and three would return nothing.
            content.routes[0].name = QStringLiteral("Round %1").arg(round);
            const std::optional<RouteMapRebuild> rebuild = controller.update(content);
            QVERIFY(rebuild);
            QCOMPARE(rebuild->fits.size(), 1);
            QCOMPARE(rebuild->fits[0].padding, 24.0);
            QCOMPARE(rebuild->fits[0].animated, false);
        }
    }

    void incidentTexts_data()
    {
        // The title is the type, followed by CLOSED for a closed incident. The subtitle joins the
        // description, the roads and the number of blocked lanes with middle dots, leaving out
        // roads and lanes when their lists are empty.
        QTest::addColumn<TrafficIncident>("incident");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("closed, roads and lanes")
            << TrafficIncident{QStringLiteral("Crash"),
                               IncidentSeverity::major,
                               {},
                               IncidentType::accident,
                               true,
                               {QStringLiteral("A1"), QStringLiteral("B2")},
                               {QStringLiteral("left"), QStringLiteral("right")}}
            << QStringLiteral("ACCIDENT \u00b7 CLOSED")
            << QStringLiteral("Crash \u00b7 A1, B2 \u00b7 2 lane(s) blocked");
        QTest::newRow("open, description only") << TrafficIncident{QStringLiteral("Works"),
                                                                   IncidentSeverity::minor,
                                                                   {},
                                                                   IncidentType::construction,
                                                                   false,
                                                                   {},
                                                                   {}}
                                                << QStringLiteral("CONSTRUCTION") << QStringLiteral("Works");
        // The description is not dropped when empty, so the subtitle starts with the separator: an
        // empty first part, then the lanes.
        QTest::newRow("empty description is still the first part")
            << TrafficIncident{QString(), IncidentSeverity::minor, {}, IncidentType::other, false,
                               {},        {QStringLiteral("1")}}
            << QStringLiteral("INCIDENT") << QStringLiteral(" \u00b7 1 lane(s) blocked");
    }

    void incidentTexts()
    {
        QFETCH(TrafficIncident, incident);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const IncidentAnnotation annotation{incident};
        QCOMPARE(annotation.title(), title);
        QCOMPARE(annotation.subtitle(), subtitle);
    }

    void incidentMarkers_data()
    {
        // Major has a colour of its own but shares minor's priority of 750; only severe is raised,
        // to 1000.
        QTest::addColumn<IncidentSeverity>("severity");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<int>("priority");
        QTest::newRow("minor") << IncidentSeverity::minor << Design::incidentColor() << 750;
        QTest::newRow("major") << IncidentSeverity::major << Design::opaqueSrgb(0.96, 0.44, 0.10) << 750;
        QTest::newRow("severe") << IncidentSeverity::severe << Design::severeIncidentColor() << 1000;
    }

    void incidentMarkers()
    {
        QFETCH(IncidentSeverity, severity);
        QFETCH(QColor, tint);
        QFETCH(int, priority);
        TrafficIncident closure = incident(severity);
        // Only the type is changed and isClosed stays false, so the symbol and the text ROAD
        // CLOSED come from the type, without the closed suffix.
        closure.type = IncidentType::roadClosure;
        const MapAnnotation marker = incidentMarker(IncidentAnnotation{closure}, true);
        // The tint is the same in both schemes and fully opaque.
        QCOMPARE(marker.fill.dark, tint);
        QCOMPARE(marker.fill.light, tint);
        QCOMPARE(marker.fill.dark.alphaF(), 1.0f);
        QCOMPARE(marker.displayPriority, priority);
        QCOMPARE(marker.symbol, QStringLiteral("xmark.circle"));
        QCOMPARE(marker.accessibleDescription, QStringLiteral("ROAD CLOSED"));
        // The second argument decides this: only markers made for an interactive map can open a
        // callout.
        QVERIFY(marker.canShowCallout);
        QVERIFY(!incidentMarker(IncidentAnnotation{closure}, false).canShowCallout);
    }

    void lineAndPinLooks()
    {
        const TaggedPolyline primary{line(2), true, TrafficMood::heavy};
        // An alternate's mood does not reach its look; the colour is the fixed alternate one
        // checked below.
        const TaggedPolyline alternate{line(2), false, TrafficMood::unknown};
        // Both kinds are one point wider on an interactive map, and the primary is one point wider
        // than an alternate in either mode: 5 and 4 against 4 and 3.
        QCOMPARE(overlayStyle(primary, true).width, 5.0);
        QCOMPARE(overlayStyle(primary, false).width, 4.0);
        QVERIFY(overlayStyle(primary, true).dashPattern.isEmpty());
        QCOMPARE(overlayStyle(alternate, true).width, 4.0);
        QCOMPARE(overlayStyle(alternate, false).width, 3.0);
        QCOMPARE(overlayStyle(alternate, true).dashPattern, (QList<double>{6, 4}));
        QCOMPARE(overlayStyle(alternate, true).color, Palette::alternateRoute());
        // Both on the one casing; the primary's pieces in a stack of their own above the alternates.
        QCOMPARE(overlayStyle(alternate, true).casing, std::optional(Palette::routeCasing()));
        // Only the order of the two stacks is fixed here, not their values, so they may be
        // renumbered as long as the primary stays higher.
        QVERIFY(overlayStyle(primary, true).stack > overlayStyle(alternate, true).stack);

        // The two pins are told apart by fill alone, green for the origin and red for the
        // destination.
        const MapAnnotation origin = routePin({{1, 2}, RouteAnnotationType::origin});
        const MapAnnotation destination = routePin({{1, 2}, RouteAnnotationType::destination});
        QCOMPARE(origin.style, MapAnnotation::Style::circle);
        QCOMPARE(origin.size, 14.0);
        QCOMPARE(origin.fill, Palette::green());
        QCOMPARE(destination.fill, Palette::red());
        QCOMPARE(origin.border.dark, Palette::white());
        // Unlike the incident markers, the origin's pin has no callout.
        QVERIFY(!origin.canShowCallout);
    }
};

QTEST_MAIN(RouteMapControllerTest)
#include "tst_routemapcontroller.moc"
