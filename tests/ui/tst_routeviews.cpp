// The route line, the single route card and the route list: their presenters by table, and the
// widgets' wiring (selection, directions, keyboard, the one-time reveal per route).

#include "engine/CommuteViewModel.h"
#include "model/RouteResult.h"
#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Design.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SoftImages.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/MapToggle.h"
#include "ui/popover/RouteListView.h"
#include "ui/popover/SingleRouteCard.h"
#include "ui/popover/StylizedRouteLineView.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

// Lets these types serve as columns of the data tables, which QTest stores as QVariant. The macro
// has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(tolvane::TrafficMood)
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::MapsApp)
Q_DECLARE_METATYPE(tolvane::CongestionSegment)
Q_DECLARE_METATYPE(tolvane::TrafficIncident)
Q_DECLARE_METATYPE(std::optional<QList<tolvane::CongestionSegment>>)

using namespace tolvane;

namespace {

using Segments = QList<CongestionSegment>;

// Without a number the level alone decides the segment's mood.
CongestionSegment level(CongestionLevel value)
{
    return {value, std::nullopt};
}

// The level defaults to unknown, so a test sees the effect of the number alone; the second
// argument sets both, to show which of them wins.
CongestionSegment numeric(int value, CongestionLevel value2 = CongestionLevel::unknown)
{
    return {value2, value};
}

// The distance is derived from the time, 1800 giving 36000, and matters to none of the checks. A
// normal time of 0 means that no free-flow time is known, so the route's own mood is unknown.
// Tests that need a mood have to pass it.
Route route(const QString &name, double travelTime, double normalTravelTime = 0, QStringList notices = {},
            std::optional<Segments> congestion = std::nullopt)
{
    return Route::make(name, travelTime, normalTravelTime, travelTime * 20, {{47.5, 8.25}, {47.25, 8.5}},
                       notices, congestion);
}

// A mood's colour on the route lines, and as the text of a drive time.
QColor moodColour(TrafficMood mood, ColorScheme scheme)
{
    return Palette::moodMark(mood).resolved(scheme);
}

// Texts and marks take their colours from different palette entries, so a check on a drive time
// must use this one and a check on a line the one above.
QColor moodTextColour(TrafficMood mood, ColorScheme scheme)
{
    return Palette::moodText(mood).resolved(scheme);
}

TrafficIncident incident(QString description, IncidentSeverity severity, bool closed = false,
                         QStringList lanes = {}, QStringList roads = {},
                         IncidentType type = IncidentType::accident)
{
    TrafficIncident value;
    value.description = std::move(description);
    value.severity = severity;
    value.isClosed = closed;
    value.lanesBlocked = std::move(lanes);
    value.affectedRoads = std::move(roads);
    value.type = type;
    return value;
}

// The end points equal those of route(), and the mood defaults to clear. The preferred maps app is
// left at its default, which selectingRows() relies on for the form of the link it expects.
RouteListInputs listOf(QList<Route> routes, QList<TrafficIncident> incidents = {},
                       std::optional<Route> selected = std::nullopt, TrafficMood mood = TrafficMood::clear)
{
    RouteListInputs inputs;
    inputs.result.routes = std::move(routes);
    inputs.result.incidents = std::move(incidents);
    inputs.selectedRoute = std::move(selected);
    inputs.mood = mood;
    inputs.originCoordinate = {47.5, 8.25};
    inputs.destinationCoordinate = {47.25, 8.5};
    return inputs;
}

// A settings store and an engine of its own, for the selection.
struct Engine : test::EngineFixture {
    // The base fixture is complete before this body runs, so its clock can be passed on. A test
    // that creates its own Engine starts with its own settings and selection and cannot be
    // affected by the test before it.
    Engine() { startEngine(std::make_shared<MockTrafficProvider>(clock)); }
};

// QWidget::mapTo() requires that the second widget is an ancestor of the first.
QPoint centreOf(const QWidget *widget, const QWidget *in)
{
    return widget->mapTo(in, widget->rect().center());
}

} // namespace

// Presenters are plain functions from inputs to a model, so most rules are checked on their
// results without showing a widget. The widget tests then cover what a model cannot tell: clicks,
// keys, focus, the reveal's timing and the reaction to changed settings. QTest runs a slot once
// per row of the slot with the same name and the ending _data.
class RouteViewsTest : public QObject {
    Q_OBJECT
private slots:
    // ---- the route line

    void segmentMood_data()
    {
        // The rows stand on both sides of the two bounds: 39 is still clear, 40 to 59 is moderate,
        // and 60 starts heavy. Moving a bound by one breaks a row.
        QTest::addColumn<CongestionSegment>("segment");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<bool>("informative");
        QTest::newRow("39") << numeric(39) << TrafficMood::clear << true;
        QTest::newRow("40") << numeric(40) << TrafficMood::moderate << true;
        QTest::newRow("59") << numeric(59) << TrafficMood::moderate << true;
        QTest::newRow("60") << numeric(60) << TrafficMood::heavy << true;
        QTest::newRow("the number wins over the level")
            << numeric(10, CongestionLevel::heavy) << TrafficMood::clear << true;
        // There is no mood beyond heavy, so severe shares it.
        QTest::newRow("severe") << level(CongestionLevel::severe) << TrafficMood::heavy << true;
        QTest::newRow("low") << level(CongestionLevel::low) << TrafficMood::clear << true;
        // A segment counts as uninformative when its level is unknown and it has no number; the
        // next row shows that a number is enough to make it count.
        QTest::newRow("unknown") << level(CongestionLevel::unknown) << TrafficMood::unknown << false;
        QTest::newRow("unknown with a number") << numeric(70) << TrafficMood::heavy << true;
    }

    void segmentMood()
    {
        QFETCH(CongestionSegment, segment);
        QFETCH(TrafficMood, mood);
        QFETCH(bool, informative);
        QCOMPARE(StylizedRouteLine::segmentMood(segment), mood);
        QCOMPARE(StylizedRouteLine::isInformative(segment), informative);
    }

    void lineColours_data()
    {
        // The dots and the bar follow different rules. The start dot takes the first informative
        // segment and the end dot the last one, or unknown when there is none. The bar takes one
        // colour per segment, unknowns included, but falls back to the given mood when there are
        // fewer than two segments. Without segments the dots take the given mood too.
        QTest::addColumn<std::optional<Segments>>("congestion");
        QTest::addColumn<TrafficMood>("origin");
        QTest::addColumn<TrafficMood>("destination");
        QTest::addColumn<QList<TrafficMood>>("bar");
        const auto heavy = TrafficMood::heavy;
        const auto clear = TrafficMood::clear;
        const auto unknown = TrafficMood::unknown;
        const auto moderate = TrafficMood::moderate;
        // The given mood is moderate throughout.
        QTest::newRow("no congestion: all in the mood")
            << std::optional<Segments>() << moderate << moderate << QList<TrafficMood>{moderate};
        QTest::newRow("empty congestion: all in the mood")
            << std::optional<Segments>(Segments{}) << moderate << moderate << QList<TrafficMood>{moderate};
        QTest::newRow("one segment: bar in the mood, dots in the segment")
            << std::optional<Segments>(Segments{numeric(80)}) << heavy << heavy
            << QList<TrafficMood>{moderate};
        QTest::newRow("one uninformative segment")
            << std::optional<Segments>(Segments{level(CongestionLevel::unknown)}) << unknown << unknown
            << QList<TrafficMood>{moderate};
        QTest::newRow("clear, clear, heavy")
            << std::optional<Segments>(Segments{level(CongestionLevel::low), level(CongestionLevel::low),
                                                level(CongestionLevel::heavy)})
            << clear << heavy << QList<TrafficMood>{clear, clear, heavy};
        QTest::newRow("leading unknowns skipped by the start dot")
            << std::optional<Segments>(Segments{level(CongestionLevel::unknown),
                                                level(CongestionLevel::unknown), numeric(45),
                                                level(CongestionLevel::low), level(CongestionLevel::unknown)})
            << moderate << clear << QList<TrafficMood>{unknown, unknown, moderate, clear, unknown};
        QTest::newRow("nothing informative: unknown throughout")
            << std::optional<Segments>(
                   Segments{level(CongestionLevel::unknown), level(CongestionLevel::unknown)})
            << unknown << unknown << QList<TrafficMood>{unknown, unknown};
    }

    void lineColours()
    {
        QFETCH(std::optional<Segments>, congestion);
        QFETCH(TrafficMood, origin);
        QFETCH(TrafficMood, destination);
        QFETCH(QList<TrafficMood>, bar);
        const Route line = route(QStringLiteral("A1"), 1800, 1500, {}, congestion);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            for (const bool emphasised : {true, false}) {
                const StylizedRouteLineModel model =
                    presentStylizedRouteLine(line, emphasised, TrafficMood::moderate, scheme);
                // Being plain halves the opacity of the dots but leaves the bar's colours
                // untouched, which is why the expected bar below does not depend on the emphasis.
                const double dotOpacity = emphasised ? 1.0 : 0.5;
                QCOMPARE(model.originDotColor,
                         AdaptiveColor::withAlpha(moodColour(origin, scheme), dotOpacity));
                QCOMPARE(model.destinationDotColor,
                         AdaptiveColor::withAlpha(moodColour(destination, scheme), dotOpacity));
                QList<QColor> expected;
                for (TrafficMood mood : bar) {
                    expected << moodColour(mood, scheme);
                }
                QCOMPARE(model.barColors, expected);
            }
        }
        // The two schemes really differ.
        QVERIFY(moodColour(origin, ColorScheme::dark) != moodColour(origin, ColorScheme::light));
    }

    void lineForms()
    {
        const Route plainRoute = route(QStringLiteral("A1"), 1800);
        // The two models differ in emphasis and in their notices. The sizes, the shadows and the
        // delay belong to the emphasis, while the incident diamond is expected on the route that
        // carries a notice.
        const StylizedRouteLineModel emphasised =
            presentStylizedRouteLine(plainRoute, true, TrafficMood::clear, ColorScheme::dark);
        QCOMPARE(emphasised.dotDiameter, 10.0);
        QCOMPARE(emphasised.lineThickness, 3.0);
        QVERIFY(emphasised.glow);
        QCOMPARE(emphasised.originShadowOpacity, 0.4);
        QCOMPARE(emphasised.destinationShadowOpacity, 0.3);
        QCOMPARE(emphasised.shadowRadius, 4.0);
        QCOMPARE(emphasised.viewOpacity, 1.0);
        QCOMPARE(emphasised.revealDelayMs, 0);
        QVERIFY(!emphasised.showsIncidentDiamond);

        const StylizedRouteLineModel plain =
            presentStylizedRouteLine(route(QStringLiteral("A1"), 1800, 0, {QStringLiteral("Crash")}), false,
                                     TrafficMood::clear, ColorScheme::dark);
        QCOMPARE(plain.dotDiameter, 7.0);
        QCOMPARE(plain.lineThickness, 2.0);
        QVERIFY(!plain.glow);
        QCOMPARE(plain.originShadowOpacity, 0.0);
        QCOMPARE(plain.shadowRadius, 0.0);
        QCOMPARE(plain.viewOpacity, 0.5);
        // The delay makes plain lines start their reveal after the emphasised one;
        // revealOncePerRoute() has to wait for it.
        QCOMPARE(plain.revealDelayMs, 150);
        QVERIFY(plain.showsIncidentDiamond);
    }

    // The emphasised line's glow and its dots' shadows are blurred on its first paint only: the
    // reveal's frames and later paints, here or at another whole-pixel place, reuse them.
    void glowAndShadowsAreBlurredOnce()
    {
        const StylizedRouteLineModel model = presentStylizedRouteLine(route(QStringLiteral("A1"), 1800), true,
                                                                      TrafficMood::heavy, ColorScheme::dark);
        // Without a glow there would be less to blur, and the count below would prove less than
        // the test claims.
        QVERIFY(model.glow);
        QImage image(260, 40, QImage::Format_ARGB32_Premultiplied);
        // Clears the image first, so two paints can be compared pixel by pixel and no earlier
        // frame shines through.
        const auto paint = [&](double progress, const QRectF &frame) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            StylizedRouteLineView::paint(painter, model, frame, progress, 1.0);
        };
        // The first paint is at full progress and produces the blurred images. The counter is read
        // after it, because it is shared by all painting in the process and just its growth from
        // here on matters.
        paint(1, QRectF(6, 10, 203.5, 14));
        const QImage whole = image.copy();
        const qint64 made = Painting::softImageCounts().made;
        // Adding 0.1 repeatedly ends a hair below 1, so the loop paints ten frames, the last one
        // nearly whole.
        for (double progress = 0.1; progress < 1; progress += 0.1)
            paint(progress, QRectF(6, 10, 203.5, 14));
        // The frame moves by 34 and 10 whole pixels and keeps its width of 203.5, so its position
        // within a pixel is unchanged and the blurred images still fit. The image is large enough
        // for both places: 40 + 203.5 is below 260.
        paint(1, QRectF(40, 20, 203.5, 14));
        QCOMPARE(Painting::softImageCounts().made, made);
        // Back at the first place, the reused images must give exactly the picture of the first
        // paint, not just save work.
        paint(1, QRectF(6, 10, 203.5, 14));
        QCOMPARE(image, whole);
    }

    // Equal slices, each blending into the next, half a point of overlap; the last is solid.
    void barSlices()
    {
        const QColor clear = moodColour(TrafficMood::clear, ColorScheme::dark);
        const QColor heavy = moodColour(TrafficMood::heavy, ColorScheme::dark);
        using Slice = StylizedRouteLine::BarSlice;
        // A width of 90 over three colours gives slices of 30, starting at 10, 40 and 70. Each is
        // drawn 30.5 wide, so no seam shows between neighbours, and the last one ends at 100.5,
        // half a point beyond the bar.
        QCOMPARE(StylizedRouteLine::barSlices({clear, clear, heavy}, QRectF(10, 0, 90, 3)),
                 (QList<Slice>{{QRectF(10, 0, 30.5, 3), clear, clear},
                               {QRectF(40, 0, 30.5, 3), clear, heavy},
                               {QRectF(70, 0, 30.5, 3), heavy, heavy}}));
        // A single colour has no neighbour to overlap, so its slice is exactly the bar.
        QCOMPARE(StylizedRouteLine::barSlices({heavy}, QRectF(0, 0, 50, 2)),
                 (QList<Slice>{{QRectF(0, 0, 50, 2), heavy, heavy}}));
    }

    // The line reveals itself once per identity: a kept row shows its line whole at once, a
    // new route's row plays it again.
    void revealOncePerRoute()
    {
        // Animations are off for the other tests. The guard switches them off again even when a
        // failed check returns early from this one.
        Animation::setEnabled(true);
        const auto restore = qScopeGuard([] { Animation::setEnabled(false); });
        const Route a = route(QStringLiteral("A1"), 1800);
        const Route b = route(QStringLiteral("B2"), 2400);
        const Route c = route(QStringLiteral("C3"), 3000);

        Engine engine;
        RouteListView list(*engine.settings);
        list.setUrlOpener([](const QUrl &) { return true; });
        list.setInputs(listOf({a, b}));
        list.resize(list.sizeHint());
        QHash<QString, int> reveals;
        // The id is copied when the signal is connected, so a start is counted for the route the
        // row showed at that time. Watching has to begin before a reveal starts, or its signal is
        // missed.
        auto watch = [&](RouteRow *row) {
            connect(row->lineView(), &StylizedRouteLineView::revealStarted, &list,
                    [&reveals, id = row->model().routeId] { ++reveals[id]; });
        };
        for (RouteRow *row : list.rows()) {
            watch(row);
        }
        // Showing the list starts the reveals. The first row is active and has no delay, so its
        // progress can be checked right away; the second waits 150 ms.
        list.show();
        StylizedRouteLineView *lineA = list.rows().at(0)->lineView();
        QVERIFY(lineA->hasAnimated());
        QVERIFY(lineA->drawProgress() < 1);   // the reveal is running, not jumped
        QTRY_COMPARE(reveals.value(b.id), 1); // after its short delay

        // A new result with the same routes keeps the rows and their lines.
        Route slowerA = a;
        // The copy keeps the id while the time changes. Rows are matched by identity, so this
        // counts as the same route.
        slowerA.travelTime = 2000;
        list.setInputs(listOf({slowerA, b}));
        // Comparing pointers shows that the row was kept, not rebuilt with equal content.
        QCOMPARE(list.rows().at(0)->lineView(), lineA);
        // Hiding and showing again would replay a reveal that is tied to visibility. The line must
        // instead be whole as soon as it is shown.
        list.hide();
        list.show();
        QCOMPARE(lineA->drawProgress(), 1.0);

        // A route new to the list gets a row of its own, which plays the reveal.
        list.setInputs(listOf({slowerA, c}));
        QCOMPARE(list.rows().at(0)->lineView(), lineA);
        RouteRow *rowC = list.rows().at(1);
        QCOMPARE(rowC->model().routeId, c.id);
        // The list is visible, so the new row is marked as animated at once although its line has
        // not started to grow.
        QVERIFY(rowC->lineView()->hasAnimated());
        QVERIFY(rowC->lineView()->drawProgress() < 1);
        // Connecting this late still works: the new row is plain, so its start waits for the
        // delay, and no event has been processed since the row was made.
        watch(rowC);
        QTRY_COMPARE(reveals.value(c.id), 1);
        // A second round of hiding and showing must leave both counts at 1 and the new line whole.
        list.hide();
        list.show();
        QCOMPARE(reveals.value(a.id), 1);
        QCOMPARE(reveals.value(c.id), 1);
        QCOMPARE(rowC->lineView()->drawProgress(), 1.0);
    }

    // ---- the route list

    void delays_data()
    {
        // Times are in seconds, and a delay is measured against the first row, not against the
        // fastest route. The first row therefore has none.
        QTest::addColumn<QList<double>>("travelTimes");
        QTest::addColumn<QStringList>("driveTimes");
        QTest::addColumn<QStringList>("delays");
        // 1799 s rounds up to 30 minutes and 1830 s, exactly 30.5 minutes, to 31. The third route
        // is 2100 - 1799 = 301 s longer, which shows as +5m.
        QTest::newRow("30, 31, 35 minutes")
            << QList<double>{1799, 1830, 2100} << QStringList{"30 min", "31 min", "35 min"}
            << QStringList{"", "+1m", "+5m"};
        // 1829 s is 29 s longer and rounds to no delay. A faster route gets an empty text too, not
        // a negative one.
        QTest::newRow("as fast or faster after rounding: no delay")
            << QList<double>{1800, 1829, 1700} << QStringList{"30 min", "30 min", "28 min"}
            << QStringList{"", "", ""};
        // 6300 - 1800 = 4500 s is 75 minutes, written +1h15m; 3600 s drops the zero minutes and
        // becomes +1h. Unlike drive times, delays have no space inside.
        QTest::newRow("75 and 60 minutes longer")
            << QList<double>{1800, 6300, 5400} << QStringList{"30 min", "1h 45m", "1h 30m"}
            << QStringList{"", "+1h15m", "+1h"};
        QTest::newRow("hours") << QList<double>{3900, 7200} << QStringList{"1h 5m", "2h"}
                               << QStringList{"", "+55m"};
        // Such a time must not reach the rounding to a whole number, where its result would be
        // undefined.
        QTest::newRow("not a number shows 0 min")
            << QList<double>{1800, qQNaN()} << QStringList{"30 min", "0 min"} << QStringList{"", ""};
    }

    void delays()
    {
        QFETCH(QList<double>, travelTimes);
        QFETCH(QStringList, driveTimes);
        QFETCH(QStringList, delays);
        QList<Route> routes;
        for (qsizetype i = 0; i < travelTimes.size(); ++i) {
            routes << route(QStringLiteral("Route %1").arg(i), travelTimes.at(i));
            // Ids are set by hand so that the rows are distinct whatever Route::make derives them
            // from.
            routes.last().id = QString::number(i);
        }
        const RouteListModel model = presentRouteList(listOf(routes), ColorScheme::dark, 1, {});
        QStringList shownTimes, shownDelays;
        for (const RouteRowModel &row : model.rows) {
            shownTimes << row.driveTime;
            shownDelays << row.delay;
        }
        // Whole lists are compared, so a missing or extra row fails as well.
        QCOMPARE(shownTimes, driveTimes);
        QCOMPARE(shownDelays, delays);
    }

    void routeMood_data()
    {
        // The thresholds are a ratio of 1.2 for moderate, 1.5 for heavy and a minimum delay of 5
        // minutes. 2000 against 1800 is 200 s late, under the minimum. 2100 is exactly 300 s late,
        // but its ratio of 1.17 is below 1.2. 2200 is 400 s late at 1.22, so moderate. 2700 gives
        // exactly 1.5, and the bound belongs to heavy.
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("freeFlow");
        QTest::addColumn<TrafficMood>("mood");
        QTest::newRow("delay under the minimum") << 2000.0 << 1800.0 << TrafficMood::clear;
        QTest::newRow("delay exactly the minimum, ratio 1.17") << 2100.0 << 1800.0 << TrafficMood::clear;
        QTest::newRow("ratio 1.22") << 2200.0 << 1800.0 << TrafficMood::moderate;
        QTest::newRow("ratio exactly 1.5") << 2700.0 << 1800.0 << TrafficMood::heavy;
        // The ratio needs a usable free-flow time. With zero or not a number no mood can be
        // derived, and the result is unknown, not clear.
        QTest::newRow("no free-flow time") << 2700.0 << 0.0 << TrafficMood::unknown;
        QTest::newRow("free-flow not a number") << 2700.0 << qQNaN() << TrafficMood::unknown;
    }

    void routeMood()
    {
        QFETCH(double, travel);
        QFETCH(double, freeFlow);
        QFETCH(TrafficMood, mood);
        QCOMPARE(moodForRoute(route(QStringLiteral("A"), travel, freeFlow), MoodThresholds{1.2, 1.5, 5}),
                 mood);
    }

    // The first row's line takes the list's mood; the others their own route's mood.
    void rowLineMoods()
    {
        const Route first = route(QStringLiteral("A1"), 2700, 1800);  // heavy on its own
        const Route second = route(QStringLiteral("B2"), 2200, 1800); // moderate
        const RouteListModel model =
            presentRouteList(listOf({first, second}, {}, std::nullopt, TrafficMood::clear), ColorScheme::dark,
                             1, MoodThresholds{1.2, 1.5, 5});
        // The first route alone would be heavy, at 2700 / 1800 = 1.5, so a clear line proves that
        // the list's mood was used. Without congestion the bar has one colour, which is the mood
        // itself.
        QCOMPARE(model.rows.at(0).line.barColors,
                 QList<QColor>{moodColour(TrafficMood::clear, ColorScheme::dark)});
        QCOMPARE(model.rows.at(1).line.barColors,
                 QList<QColor>{moodColour(TrafficMood::moderate, ColorScheme::dark)});
        // Plain lines for rows that are not active.
        QCOMPARE(model.rows.at(0).line.dotDiameter, 10.0);
        QCOMPARE(model.rows.at(1).line.dotDiameter, 7.0);
    }

    void rowColours_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<TrafficMood>("mood");
        // Combines both schemes with each mood that allCases() yields, so a mood added there is
        // tested without a change here.
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            for (const TrafficMood mood : allCases<TrafficMood>()) {
                QTest::addRow("%s %s", scheme == ColorScheme::dark ? "dark" : "light",
                              qPrintable(rawValue(mood)))
                    << scheme << mood;
            }
        }
    }

    // With the map hidden the first row is active; with the map on the third route, the third.
    void rowColours()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(TrafficMood, mood);
        const bool dark = scheme == ColorScheme::dark;
        const QList<Route> routes{route(QStringLiteral("A1"), 1800), route(QStringLiteral("B2"), 2000),
                                  route(QStringLiteral("C3"), 2400)};
        // Index 0 is tested without a selection and index 2 with one, which covers both ways a row
        // becomes active.
        for (const int active : {0, 2}) {
            const std::optional<Route> selected =
                active == 0 ? std::nullopt : std::optional<Route>(routes.at(active));
            const RouteListModel model = presentRouteList(listOf(routes, {}, selected, mood), scheme, 1, {});
            for (int i = 0; i < 3; ++i) {
                const RouteRowModel &row = model.rows.at(i);
                const bool isActive = i == active;
                QCOMPARE(row.isActive, isActive);
                QCOMPARE(row.nameColor, isActive ? (dark ? Palette::white(0.9) : Palette::black(0.7))
                                                 : Palette::tertiaryLabel().resolved(scheme));
                QCOMPARE(row.nameWeight, isActive ? QFont::DemiBold : QFont::Medium);
                QCOMPARE(row.driveTimeColor,
                         isActive ? moodTextColour(mood, scheme) : Palette::tertiaryLabel().resolved(scheme));
                QCOMPARE(row.driveTimeWeight, isActive ? QFont::Bold : QFont::DemiBold);
                // The mood's tint lies behind the active row at 4 percent; the others have no
                // background at all. Together with the checks above this makes sure that the mood
                // does not leak into an inactive row's text or background.
                QCOMPARE(row.background, isActive ? AdaptiveColor::withAlpha(Palette::moodAccent(mood), 0.04)
                                                  : Palette::transparent());
                QCOMPARE(row.lineHeight, isActive ? 20.0 : 16.0);
                QCOMPARE(row.line.viewOpacity, isActive ? 1.0 : 0.5);
            }
        }
        // Quiet texts are raised to the faintest tone that still reads.
        QCOMPARE(presentRouteList(listOf(routes), scheme, 1, {}).chrome.hint,
                 Palette::tertiaryLabel().resolved(scheme));
    }

    // A selection matching no row leaves every row plain.
    void noRowMatchesTheSelection()
    {
        const RouteListModel model = presentRouteList(
            listOf({route(QStringLiteral("A1"), 1800)}, {}, route(QStringLiteral("Gone"), 1)),
            ColorScheme::dark, 1, {});
        // An unmatched selection is not treated like an empty one, which would make the first row
        // active.
        QVERIFY(!model.rows.at(0).isActive);
    }

    void incidents_data()
    {
        // Severity picks one of two tints: minor has its own, major and severe share the other.
        // Lanes are shown as a count, with an empty text for none.
        QTest::addColumn<TrafficIncident>("incident");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("closure");
        QTest::addColumn<QString>("lanes");
        QTest::addColumn<QString>("road");
        QTest::newRow("minor") << incident("Stalled car", IncidentSeverity::minor, false, {}, {"A1"})
                               << Design::incidentColor() << false << ""
                               << "A1";
        QTest::newRow("major and closed") << incident("Bridge shut", IncidentSeverity::major, true)
                                          << Design::severeIncidentColor() << true << ""
                                          << "";
        QTest::newRow("severe, two lanes")
            << incident("Crash", IncidentSeverity::severe, false, {"left", "centre"})
            << Design::severeIncidentColor() << false << "2 lanes"
            << "";
        // The road is taken from the first entry as it stands. An empty first entry leaves the
        // text empty and does not fall through to A2.
        QTest::newRow("one lane, empty first road")
            << incident("Works", IncidentSeverity::minor, false, {"right"}, {"", "A2"})
            << Design::incidentColor() << false << "1 lane"
            << "";
    }

    void incidents()
    {
        QFETCH(TrafficIncident, incident);
        QFETCH(QColor, tint);
        QFETCH(bool, closure);
        QFETCH(QString, lanes);
        QFETCH(QString, road);
        // The tint is expected to be the same in both schemes, while the two text colours are
        // resolved for each.
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const IncidentDetailModel model = RouteList::presentIncident(incident, scheme);
            QCOMPARE(model.symbol, icon(incident.type));
            QCOMPARE(model.tint, tint);
            QCOMPARE(model.description, incident.description);
            QCOMPARE(model.showsClosure, closure);
            QCOMPARE(model.lanes, lanes);
            QCOMPARE(model.road, road);
            QCOMPARE(model.descriptionColor, Palette::tertiaryLabel().resolved(scheme));
            QCOMPARE(model.detailColor, Palette::tertiaryLabel().resolved(scheme));
        }
    }

    // Rows with advisory notices show the first two incidents of the whole result; others none.
    void incidentRows()
    {
        // The incident left out is the severe one, which shows that the first two are taken in the
        // order given and are not sorted by severity.
        const QList<TrafficIncident> incidents{incident("one", IncidentSeverity::minor),
                                               incident("two", IncidentSeverity::major),
                                               incident("three", IncidentSeverity::severe)};
        const RouteListModel model = presentRouteList(
            listOf({route(QStringLiteral("A1"), 1800), route(QStringLiteral("B2"), 2000, 0, {"Crash ahead"})},
                   incidents),
            ColorScheme::dark, 1, {});
        QVERIFY(model.rows.at(0).incidents.isEmpty());
        QCOMPARE(model.rows.at(1).incidents.size(), 2);
        QCOMPARE(model.rows.at(1).incidents.at(0).description, QStringLiteral("one"));
        QCOMPARE(model.rows.at(1).incidents.at(1).description, QStringLiteral("two"));
    }

    void fontScale()
    {
        // Both views start from the same nominal sizes, 12 for the name and 14 for the drive time:
        // the list doubles them to 24 and 28, and the card at 1.5 gives 18 and 21.
        const QList<Route> routes{route(QStringLiteral("A1"), 1800), route(QStringLiteral("B2"), 2400)};
        const RouteListModel list = presentRouteList(listOf(routes), ColorScheme::light, 2, {});
        QCOMPARE(list.rows.at(1).namePoints, 24.0);
        QCOMPARE(list.rows.at(1).driveTimePoints, 28.0);
        const SingleRouteCardModel card = presentSingleRouteCard(routes.at(0), TrafficMood::clear,
                                                                 MapsApp::appleMaps, ColorScheme::light, 1.5);
        QCOMPARE(card.namePoints, 18.0);
        QCOMPARE(card.driveTimePoints, 21.0);

        // The widgets read the scale from the environment's design overrides.
        QWidget host;
        auto *environment = new ViewEnvironment();
        DevDesignOverrides overrides;
        environment->setDevDesignOverrides(&overrides);
        ViewEnvironment::install(&host, environment);
        // The card is created as a child of the host after the environment is installed there, so
        // that it finds it through its parent.
        SingleRouteCard cardView(&host);
        // The height is taken before the scale changes. The checks after it set no inputs again,
        // so they pass just when the card follows the overrides by itself.
        const int nominalHeight = cardView.heightForWidth(280);
        overrides.setFontScale(1.5);
        QCOMPARE(cardView.model().namePoints, 18.0);
        QVERIFY(cardView.heightForWidth(280) > nominalHeight);
    }

    // ---- the single route card

    void card_data()
    {
        // Minutes are rounded to the nearest, with halves going up: 2250 s is 37.5 minutes and
        // shows 38, while 89 s is just under 1.5 and shows 1. Below half a minute the text is 0
        // min.
        QTest::addColumn<double>("travelTime");
        QTest::addColumn<QString>("driveTime");
        QTest::newRow("2,250 s") << 2250.0 << "38 min";
        QTest::newRow("3,900 s") << 3900.0 << "1h 5m";
        QTest::newRow("7,200 s") << 7200.0 << "2h";
        QTest::newRow("89 s") << 89.0 << "1 min";
        QTest::newRow("29 s") << 29.0 << "0 min";
    }

    void card()
    {
        QFETCH(double, travelTime);
        QFETCH(QString, driveTime);
        // The two segments are clear and heavy, so the dots checked below must keep these colours
        // for each mood passed in. Only then is it certain that congestion, not the mood, colours
        // them.
        const Route shown = route(QStringLiteral("A1"), travelTime, 1000, {QStringLiteral("Works")},
                                  Segments{numeric(10), numeric(70)});
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            for (const TrafficMood mood : allCases<TrafficMood>()) {
                const SingleRouteCardModel model =
                    presentSingleRouteCard(shown, mood, MapsApp::googleMaps, scheme, 1);
                const bool dark = scheme == ColorScheme::dark;
                QCOMPARE(model.driveTime, driveTime);
                QCOMPARE(model.driveTimeColor, moodTextColour(mood, scheme));
                QCOMPARE(model.nameColor, dark ? Palette::white(0.9) : Palette::black(0.7));
                QCOMPARE(model.chrome.hint, Palette::tertiaryLabel().resolved(scheme));
                QCOMPARE(model.chrome.fill, dark ? Palette::white(0.02) : Palette::black(0.02));
                QCOMPARE(model.chrome.stroke, dark ? Palette::white(0.06) : Palette::black(0.05));
                QCOMPARE(model.hint, QStringLiteral("Click to see it on the map"));
                // Always the emphasised line, coloured by its congestion.
                QCOMPARE(model.line, presentStylizedRouteLine(shown, true, mood, scheme));
                QCOMPARE(model.line.originDotColor, moodColour(TrafficMood::clear, scheme));
                QCOMPARE(model.line.destinationDotColor, moodColour(TrafficMood::heavy, scheme));
            }
        }
    }

    void directionsHelp_data()
    {
        QTest::addColumn<MapsApp>("app");
        QTest::addColumn<QString>("help");
        QTest::newRow("google") << MapsApp::googleMaps << "Open in Google Maps";
        QTest::newRow("apple") << MapsApp::appleMaps << "Open in Apple Maps";
    }

    void directionsHelp()
    {
        QFETCH(MapsApp, app);
        QFETCH(QString, help);
        const Route shown = route(QStringLiteral("A1"), 1800);
        QCOMPARE(presentSingleRouteCard(shown, TrafficMood::clear, app, ColorScheme::dark, 1).directions.help,
                 help);
        // The inputs are built in a lambda called on the spot, because listOf() has no parameter
        // for the maps app. The list must give the same help text as the card.
        QCOMPARE(presentRouteList(
                     [&] {
                         RouteListInputs inputs = listOf({shown});
                         inputs.preferredMapsApp = app;
                         return inputs;
                     }(),
                     ColorScheme::light, 1, {})
                     .directions.help,
                 help);
    }

    // The card's click toggles the map; its directions icon opens the maps link and nothing else.
    void cardClicks()
    {
        QList<QByteArray> opened;
        int taps = 0;
        SingleRouteCard card;
        // Records the link and reports success, so no browser is started.
        card.setUrlOpener([&](const QUrl &url) {
            opened << url.toEncoded();
            return true;
        });
        card.setOnTap([&] { ++taps; });
        SingleRouteCardInputs inputs;
        // Each point's latitude and longitude equal its position in the list, which makes the link
        // below readable: its waypoints 3, 5 and 7 are the third, fifth and seventh points. The
        // link's ends come from the inputs' coordinates, not from the first and last points.
        inputs.route = Route::make(QStringLiteral("A1"), 1800, 1500, 30000,
                                   {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
        inputs.preferredMapsApp = MapsApp::googleMaps;
        inputs.originCoordinate = {47.5, 8.25};
        inputs.destinationCoordinate = {47.25, 8.5};
        card.setInputs(inputs);
        card.resize(card.sizeHint());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.directionsButton()->toolTip(), QStringLiteral("Open in Google Maps"));
        QCOMPARE(card.directionsButton()->accessibleName(), QStringLiteral("Open in Google Maps"));

        // The icon lies inside the card, so its click must not also count as a tap on the card.
        QTest::mouseClick(card.directionsButton(), Qt::LeftButton);
        QCOMPARE(taps, 0);
        // The encoded bytes are compared, which also pins the six decimals and the escaped
        // separator between the waypoints.
        QCOMPARE(opened,
                 QList<QByteArray>{"https://www.google.com/maps/dir/?api=1&origin=47.500000,8.250000"
                                   "&destination=47.250000,8.500000&travelmode=driving"
                                   "&waypoints=3.000000,3.000000%7C5.000000,5.000000%7C7.000000,7.000000"});
        // The name, the line and the hint all belong to the card.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(&card, Qt::LeftButton, {}, centreOf(card.lineView(), &card));
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, card.height() - 6));
        QCOMPARE(taps, 3);
        QCOMPARE(opened.size(), 1);

        // Both are reached by the keyboard.
        QCOMPARE(card.focusPolicy(), Qt::TabFocus);
        QCOMPARE(card.directionsButton()->focusPolicy(), Qt::TabFocus);
        // Return on the card acts as a tap and Space on the icon opens the link. Each raises its
        // own count by one and leaves the other alone.
        QTest::keyClick(&card, Qt::Key_Return);
        QTest::keyClick(card.directionsButton(), Qt::Key_Space);
        QCOMPARE(taps, 4);
        QCOMPARE(opened.size(), 2);
    }

    // Clicking rows drives the popover's map toggle, which writes the engine's selection; the
    // directions icon of a row opens the link without selecting it.
    void selectingRows()
    {
        Engine engine;
        CommuteViewModel &viewModel = *engine.vm;
        const QList<Route> routes{route(QStringLiteral("A1"), 1800), route(QStringLiteral("B2"), 2000),
                                  route(QStringLiteral("C3"), 2400)};
        RouteResult result;
        result.routes = routes;
        // The engine must know the routes, since the view model answers questions about the
        // selected and the fastest route from its own result, not from the list.
        viewModel.applyForcedState({.currentResult = result});

        bool showMap = false;
        QList<QByteArray> opened;
        RouteListView list(*engine.settings);
        // Plays the popover's part: with the map hidden no selection is passed; with it open the
        // engine's selection is, or the fastest route when there is none.
        auto redraw = [&] {
            RouteListInputs inputs = listOf(routes);
            inputs.selectedRoute =
                showMap ? (viewModel.selectedRoute() ? viewModel.selectedRoute() : viewModel.fastestRoute())
                        : std::nullopt;
            list.setInputs(inputs);
        };
        // The order matters: toggleMap() first writes the engine's selection and returns whether
        // the map is now open, and redraw() then reads both.
        list.setOnRouteTap([&](const Route &tapped) {
            showMap = toggleMap(viewModel, showMap, tapped);
            redraw();
        });
        list.setUrlOpener([&](const QUrl &url) {
            opened << url.toEncoded();
            return true;
        });
        redraw();
        list.resize(list.sizeHint());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.rows().at(0)->model().isActive);

        // Empty space of the third row selects it and opens the map on it.
        RouteRow *third = list.rows().at(2);
        QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(third->width() / 2, third->height() - 4));
        QCOMPARE(viewModel.selectedRouteID(), std::optional<QString>(routes.at(2).id));
        QVERIFY(showMap);
        QVERIFY(!list.rows().at(0)->model().isActive);
        QVERIFY(list.rows().at(2)->model().isActive);
        // The row survives the redraw that its own click caused, so the handler does not run in a
        // widget that is replaced under it.
        QCOMPARE(list.rows().at(2), third);

        // The directions icon of the second row opens the maps link and selects nothing.
        QTest::mouseClick(list.rows().at(1)->directionsButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        // listOf() sets no preferred app, and the default leads to the maps: scheme.
        QVERIFY(opened.front().startsWith("maps:?saddr="));
        QCOMPARE(viewModel.selectedRouteID(), std::optional<QString>(routes.at(2).id));

        // The keyboard reaches the rows: Return on the second row moves the map to it.
        list.rows().at(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list.rows().at(1), Qt::Key_Return);
        QCOMPARE(viewModel.selectedRouteID(), std::optional<QString>(routes.at(1).id));
        // The arrow key moves the focus to the next row without selecting it.
        QTest::keyClick(list.rows().at(1), Qt::Key_Down);
        QVERIFY(list.rows().at(2)->hasFocus());

        // Clicking the route the map shows closes the map and clears the selection.
        QTest::mouseClick(list.rows().at(1), Qt::LeftButton);
        // Return had moved the map to the second route, so this click is a second choice of the
        // route on show, which acts as closing.
        QCOMPARE(viewModel.selectedRouteID(), std::nullopt);
        QVERIFY(!showMap);
        QVERIFY(list.rows().at(0)->model().isActive);

        // With the map open and no selection, the fastest route stands in for it.
        showMap = true;
        redraw();
        QTest::mouseClick(list.rows().at(0), Qt::LeftButton);
        QVERIFY(!showMap);
    }

    // A change of the mood tuning recolours the other rows' lines.
    void followsMoodTuning()
    {
        Engine engine;
        RouteListView list(*engine.settings);
        // The second row is the one to watch, because the first takes the list's mood and would
        // not react. Its ratio is 2200 / 1800 = 1.22: moderate at the default bound and clear once
        // the bound is 1.3.
        list.setInputs(
            listOf({route(QStringLiteral("A1"), 1800, 1800), route(QStringLiteral("B2"), 2200, 1800)}));
        // The test sets no scheme, so the expected colours are resolved for whichever one the list
        // found.
        const ColorScheme scheme = ViewEnvironment::of(&list)->colorScheme();
        QCOMPARE(list.rows().at(1)->lineView()->model().barColors.front(),
                 moodColour(TrafficMood::moderate, scheme));
        // No inputs are set after this; the list has to listen to the settings and present itself
        // again at once.
        engine.settings->setMoodYellowRatio(1.3);
        QCOMPARE(list.rows().at(1)->lineView()->model().barColors.front(),
                 moodColour(TrafficMood::clear, scheme));
    }

    void emptyResult()
    {
        Engine engine;
        RouteListView list(*engine.settings);
        list.setInputs(listOf({}));
        QVERIFY(list.rows().isEmpty());
        // With no rows the hint still takes up room, so the list does not shrink to nothing.
        QVERIFY(list.sizeHint().height() > 20);
        QCOMPARE(list.model().hint, QStringLiteral("Click a route to see it on the map"));
    }
};

QTEST_MAIN(RouteViewsTest)
#include "tst_routeviews.moc"
