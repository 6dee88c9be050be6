// The traffic-map window's rules without any widget: the map area and the action cluster, and the
// summary card's route labels, moods, delays, hero and arrival texts, selector and footer.

#include "model/LocalTime.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/maps/DetachedMapPresenter.h"
#include "ui/maps/MapSummaryCardPresenter.h"
#include "ui/parts/TrafficStatusFormat.h"

#include <QtTest>

// Lets the data columns below carry these types through addColumn and QFETCH. The macro has to
// stand at global scope, hence the full names.
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(tolvane::TrafficMood)
Q_DECLARE_METATYPE(tolvane::MapsApp)
Q_DECLARE_METATYPE(tolvane::DetachedMapModel::MapArea)
Q_DECLARE_METATYPE(tolvane::CommuteDirection)

using namespace tolvane;

namespace {

using Severities = QList<IncidentSeverity>;

// Routes and incidents in these tests share this one line, so results can differ only by name,
// times, severity and position in the list. Incidents sit on its middle point.
const QList<Coordinate> kLine{{33.75, -84.39}, {33.80, -84.37}, {33.85, -84.36}};

// Both times are in seconds. A normal time of 0, the default, means that none is known: such a
// route has no ratio to judge, and its mood is expected to be unknown.
Route route(const QString &name, double travelSeconds, double normalSeconds = 0)
{
    return Route::make(name, travelSeconds, normalSeconds, 20000, kLine);
}

// Titles are numbered from 1 in list order, which the badge's help text is checked against. Apart
// from title and severity the incidents are alike.
QList<TrafficIncident> incidents(const Severities &severities)
{
    QList<TrafficIncident> list;
    for (qsizetype i = 0; i < severities.size(); ++i)
        list.append(TrafficIncident{QStringLiteral("Incident %1").arg(i + 1),
                                    severities[i],
                                    kLine[1],
                                    IncidentType::accident,
                                    false,
                                    {},
                                    {}});
    return list;
}

// In order: the ratio of travel to normal time where moderate starts, the ratio where heavy
// starts, and the least delay in minutes that counts at all. The moodForRoute rows sit right on
// these limits, and the limits themselves belong to the higher mood.
const MoodThresholds kThresholds{1.2, 1.5, 5};

// Stands for the engine's own judgement of the first route, in seconds. Only the two times the
// delay text is worked out from are set.
MoodExplanation explanation(double current, double baseline)
{
    MoodExplanation result;
    result.currentTime = current;
    result.baselineTime = baseline;
    return result;
}

// Two routes, the first on show, no failures.
MapSummaryCardInput twoRoutes()
{
    MapSummaryCardInput input;
    // The first route is 12 minutes over its normal time, a ratio of 1.4, which by itself would be
    // moderate. The mood below is heavy, so a test can tell the engine's mood from one worked out
    // from the times. The second route is 5 minutes over, a ratio of about 1.11.
    input.routes = {route(QStringLiteral("GA-400 S"), 2520, 1800),
                    route(QStringLiteral("Peachtree Rd"), 3000, 2700)};
    // This is a copy. A test that replaces a route in the list has to set shownRoute again, or the
    // card would still be given the old one.
    input.shownRoute = input.routes.first();
    input.mood = TrafficMood::heavy;
    input.moodPhrase = QStringLiteral("Brace yourself");
    input.thresholds = kThresholds;
    return input;
}

// Most cases pass this as both the timeline's time and the pinned time. Only the footer and
// arrival tests need the two to differ.
const QDateTime kNow(QDate(2025, 3, 4), QTime(17, 30), Qt::UTC);

} // namespace

// Each test fills an input struct, calls a presenter function and compares the model it returns,
// so no state passes from one test to another. QtTest runs a slot once for each row of the slot of
// the same name ending in _data.
class TrafficMapPresentersTest : public QObject {
    Q_OBJECT
private slots:
    // ---- the window ----

    void mapArea_data()
    {
        QTest::addColumn<bool>("hasRoutes");
        QTest::addColumn<bool>("offscreen");
        QTest::addColumn<DetachedMapModel::MapArea>("area");
        QTest::addColumn<bool>("clearBackground");
        // The round buttons act on the route shown: without one they are there, but disabled.
        QTest::addColumn<bool>("buttonsEnabled");
        // The card is left out while the placeholder says why there is no route: it would say it again.
        QTest::addColumn<bool>("showsCard");
        QTest::newRow("no result") << false << false << DetachedMapModel::MapArea::placeholder << false
                                   << false << false;
        QTest::newRow("routes") << true << false << DetachedMapModel::MapArea::map << false << true << true;
        // Rendering offscreen wins over having routes: the map area is clear and the background
        // fully transparent in both offscreen rows. The buttons still go by the routes alone.
        QTest::newRow("routes, offscreen")
            << true << true << DetachedMapModel::MapArea::clear << true << true << true;
        // No placeholder is drawn here to explain the missing route, so the card stays, unlike in
        // the first row.
        QTest::newRow("no result, offscreen")
            << false << true << DetachedMapModel::MapArea::clear << true << false << true;
    }
    void mapArea()
    {
        QFETCH(bool, hasRoutes);
        QFETCH(bool, offscreen);
        QFETCH(DetachedMapModel::MapArea, area);
        QFETCH(bool, clearBackground);
        QFETCH(bool, buttonsEnabled);
        QFETCH(bool, showsCard);
        // Whether the card shows must not depend on the addresses: with or without them, the
        // placeholder has something to say. So both values are tried against the same expectation.
        for (const bool addresses : {true, false}) {
            DetachedMapInput input;
            input.addressesKnown = addresses;
            if (hasRoutes)
                input.routes = {route(QStringLiteral("A"), 1500)};
            input.isRenderingOffscreen = offscreen;
            QCOMPARE(presentDetachedMap(input, ColorScheme::light).showsCard, showsCard);
        }
        DetachedMapInput input;
        if (hasRoutes)
            input.routes = {route(QStringLiteral("A"), 1500)};
        input.isRenderingOffscreen = offscreen;
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const DetachedMapModel model = presentDetachedMap(input, scheme);
            QCOMPARE(model.mapArea, area);
            // Comparing two booleans checks both directions: transparent when offscreen, and not
            // transparent otherwise.
            QCOMPARE(model.background.alpha() == 0, clearBackground);
            // Both round buttons are always there.
            QCOMPARE(model.recenter.symbol, QStringLiteral("location.viewfinder"));
            QCOMPARE(model.recenter.help, QStringLiteral("Recenter on the route"));
            QCOMPARE(model.directions.symbol, QStringLiteral("arrow.triangle.turn.up.right.circle"));
            QCOMPARE(model.recenter.enabled, buttonsEnabled);
            QCOMPARE(model.directions.enabled, buttonsEnabled);
        }
        // One ground before a route comes and after: the map's own plain ground, in both schemes.
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light})
            QCOMPARE(presentDetachedMap(input, scheme).background,
                     clearBackground ? Palette::transparent() : Palette::mapGround().resolved(scheme));
        // An input left at its defaults counts the addresses as known, so it gets the waiting text
        // and not the one about missing addresses.
        QCOMPARE(presentDetachedMap({}, ColorScheme::dark).placeholderText,
                 QStringLiteral("Waiting for route data\u2026"));
    }

    // Waiting is said only while a route can come; without both addresses the placeholder says
    // what is missing and offers Settings (not while rendering offscreen, nor once routes are shown).
    void placeholderWithoutAddresses_data()
    {
        QTest::addColumn<bool>("addresses");
        QTest::addColumn<bool>("hasRoutes");
        QTest::addColumn<bool>("offscreen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offersSettings");
        const QString waiting = QStringLiteral("Waiting for route data\u2026");
        const QString missing = QStringLiteral("Set your home and work addresses to see the route.");
        QTest::newRow("addresses, nothing yet") << true << false << false << waiting << false;
        // The only combination that offers Settings: no addresses, no routes and not offscreen.
        // Each of the other rows changes at least one of these and falls back to the waiting text.
        QTest::newRow("no addresses") << false << false << false << missing << true;
        QTest::newRow("no addresses, offscreen") << false << false << true << waiting << false;
        QTest::newRow("no addresses, routes kept") << false << true << false << waiting << false;
    }
    void placeholderWithoutAddresses()
    {
        QFETCH(bool, addresses);
        QFETCH(bool, hasRoutes);
        QFETCH(bool, offscreen);
        QFETCH(QString, text);
        QFETCH(bool, offersSettings);
        DetachedMapInput input;
        input.addressesKnown = addresses;
        input.isRenderingOffscreen = offscreen;
        if (hasRoutes)
            input.routes = {route(QStringLiteral("A"), 1500)};
        const DetachedMapModel model = presentDetachedMap(input, ColorScheme::light);
        QCOMPARE(model.placeholderText, text);
        QCOMPARE(model.offersSettings, offersSettings);

        // The card is given nothing but the addresses and goes by them alone. In the offscreen row
        // without addresses the window's text is therefore the waiting one while the card says
        // that no addresses are set up. With no route to time, invalid date-times are enough.
        MapSummaryCardInput card;
        card.addressesKnown = addresses;
        QCOMPARE(presentMapSummaryCard(card, QDateTime(), QDateTime(), ColorScheme::light).waitingText,
                 addresses ? QStringLiteral("Waiting for route data\u2026")
                           : QStringLiteral("No addresses set up yet"));
    }

    // The badge takes the colour of the worst incident, wherever it stands in the list. The severe
    // one comes last in one row and first in another, so neither taking the first nor taking the
    // last would pass.
    void incidentBadge_data()
    {
        QTest::addColumn<Severities>("severities");
        QTest::addColumn<QColor>("color");
        QTest::newRow("minor") << Severities{IncidentSeverity::minor} << Design::opaqueSrgb(0.96, 0.62, 0.04);
        QTest::newRow("minor and major") << Severities{IncidentSeverity::minor, IncidentSeverity::major}
                                         << Design::opaqueSrgb(0.96, 0.44, 0.1);
        QTest::newRow("plus one severe")
            << Severities{IncidentSeverity::minor, IncidentSeverity::major, IncidentSeverity::severe}
            << Design::opaqueSrgb(0.9, 0.25, 0.2);
        QTest::newRow("severe first") << Severities{IncidentSeverity::severe, IncidentSeverity::minor}
                                      << Design::opaqueSrgb(0.9, 0.25, 0.2);
    }
    void incidentBadge()
    {
        QFETCH(Severities, severities);
        QFETCH(QColor, color);
        DetachedMapInput input;
        input.routes = {route(QStringLiteral("A"), 1500)};
        input.incidents = incidents(severities);
        const DetachedMapModel model = presentDetachedMap(input, ColorScheme::dark);
        // The badge is optional, so it is checked before it is dereferenced; QVERIFY leaves the
        // test when it is missing.
        QVERIFY(model.badge);
        QCOMPARE(model.badge->color, color);
        // The fill is the badge's own colour at 16% opacity, so the two cannot drift apart.
        // Comparing QColor values takes alpha into account.
        QColor fill = color;
        fill.setAlphaF(0.16f);
        QCOMPARE(model.badge->fill, fill);
        QCOMPARE(model.badge->count, QString::number(severities.size()));
    }

    void incidentBadgeTexts()
    {
        DetachedMapInput input;
        input.routes = {route(QStringLiteral("A"), 1500)};
        // Without incidents there is no badge at all, not one that counts 0.
        QVERIFY(!presentDetachedMap(input, ColorScheme::dark).badge);
        input.incidents =
            incidents({IncidentSeverity::minor, IncidentSeverity::major, IncidentSeverity::minor});
        // Copied by value, because the model it comes from is a temporary that is gone at the end
        // of this statement.
        const IncidentBadgeModel three = *presentDetachedMap(input, ColorScheme::dark).badge;
        QCOMPARE(three.count, QStringLiteral("3"));
        QCOMPARE(three.accessibleName, QStringLiteral("3 incidents on this route"));
        QCOMPARE(three.help, QStringLiteral("Incident 1\nIncident 2\nIncident 3"));
        input.incidents.resize(1);
        QCOMPARE(presentDetachedMap(input, ColorScheme::dark).badge->accessibleName,
                 QStringLiteral("1 incidents on this route"));
    }

    void directionsHelp_data()
    {
        QTest::addColumn<MapsApp>("app");
        QTest::addColumn<QString>("help");
        QTest::newRow("google") << MapsApp::googleMaps << "Get directions in Google Maps";
        QTest::newRow("apple") << MapsApp::appleMaps << "Get directions in Apple Maps";
    }
    void directionsHelp()
    {
        QFETCH(MapsApp, app);
        QFETCH(QString, help);
        DetachedMapInput input;
        // No route is set, so the button is disabled here, yet its help already names the chosen
        // app.
        input.preferredMapsApp = app;
        QCOMPARE(presentDetachedMap(input, ColorScheme::light).directions.help, help);
    }

    // The surface depends on the scheme alone. The border is a tenth of white on dark and a tenth
    // of black on light, since a black line would vanish on the dark ground; the shadow is black
    // in both, but stronger on dark.
    void floatingSurface_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("shadow");
        QTest::newRow("dark") << ColorScheme::dark << Design::darkBgTop() << Design::darkBgBottom()
                              << Palette::white(0.1) << Palette::black(0.45);
        QTest::newRow("light") << ColorScheme::light << Design::lightBgTop() << Design::lightBgBottom()
                               << Palette::black(0.1) << Palette::black(0.2);
    }
    void floatingSurface()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(QColor, border);
        QFETCH(QColor, shadow);
        const FloatingSurfaceStyle style = floatingSurfaceStyle(scheme);
        QCOMPARE(style.top, top);
        QCOMPARE(style.bottom, bottom);
        QCOMPARE(style.border, border);
        QCOMPARE(style.shadow, shadow);
    }

    // The chosen route wins, then the first in the list, and an empty list gives no result, so
    // callers have to test it before use.
    void shownRouteFallsBackToTheFirst()
    {
        const QList<Route> routes{route(QStringLiteral("A"), 1500), route(QStringLiteral("B"), 1600)};
        QCOMPARE(shownRoute(routes, routes[1])->id, routes[1].id);
        QCOMPARE(shownRoute(routes, std::nullopt)->id, routes[0].id);
        QVERIFY(!shownRoute({}, std::nullopt));
    }

    // ---- the card's rules ----

    void routeLabel_data()
    {
        QTest::addColumn<double>("firstMinutes");
        QTest::addColumn<double>("otherMinutes");
        QTest::addColumn<QString>("label");
        // Each time is rounded to whole minutes before subtracting: 47.4 becomes 47 and 41.6
        // becomes 42, so the label is +5m. Rounding the difference of 5.8 would give +6m, and the
        // label would disagree with the minutes on show.
        QTest::newRow("47.4 against 41.6") << 41.6 << 47.4 << "+5m";
        // Both times round to 42, a difference of 0. A plus sign needs at least one whole minute,
        // so this one and the faster route below read Alt.
        QTest::newRow("same rounded minute") << 41.6 << 42.4 << "Alt";
        QTest::newRow("faster") << 41.6 << 39.0 << "Alt";
        QTest::newRow("65 minutes slower") << 40.0 << 105.0 << "+1h5m";
        // Whole hours drop the minutes: 60 gives +1h and not +1h0m.
        QTest::newRow("one hour slower") << 40.0 << 100.0 << "+1h";
    }
    void routeLabel()
    {
        QFETCH(double, firstMinutes);
        QFETCH(double, otherMinutes);
        QFETCH(QString, label);
        const QList<Route> routes{route(QStringLiteral("A"), firstMinutes * 60),
                                  route(QStringLiteral("B"), otherMinutes * 60)};
        // The first label goes by position and not by time. It holds even in the row where the
        // other route takes 39 minutes against 41.6.
        QCOMPARE(MapSummary::routeLabel(0, routes), QStringLiteral("Fastest"));
        QCOMPARE(MapSummary::routeLabel(1, routes), label);
    }

    void heroAndPillTimes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("pill");
        // 2550 s is 42.5 minutes, and the half rounds up to 43 in the hero and in the pill alike.
        QTest::newRow("42 min 30 s") << 2550.0 << "43"
                                     << "min"
                                     << "43m";
        QTest::newRow("75 min") << 4500.0 << "1:15"
                                << "hr"
                                << "1h15m";
        QTest::newRow("59 min") << 3540.0 << "59"
                                << "min"
                                << "59m";
        // The hour form starts at exactly 60 minutes. The hero then pads the minutes to two
        // digits, while the pill leaves out a zero.
        QTest::newRow("60 min") << 3600.0 << "1:00"
                                << "hr"
                                << "1h";
    }
    void heroAndPillTimes()
    {
        QFETCH(double, seconds);
        QFETCH(QString, value);
        QFETCH(QString, unit);
        QFETCH(QString, pill);
        MapSummaryCardInput input = twoRoutes();
        // Only the first route is replaced. The second stays in the list because pills appear only
        // when there are at least two routes.
        input.routes[0] = route(QStringLiteral("A"), seconds, seconds);
        input.shownRoute = input.routes[0];
        const MapSummaryCardModel model = presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark);
        QCOMPARE(model.body->hero.text.value, value);
        QCOMPARE(model.body->hero.text.unit, unit);
        QCOMPARE(model.pills[0].duration, pill);
    }

    void delay_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("normal");
        QTest::addColumn<bool>("hasExplanation");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<QString>("text");
        // The route's own times are equal and would give no delay. The text must come from the
        // explanation: 2100 - 1800 = 300 s, or 5 minutes.
        QTest::newRow("first: the engine's judgement wins")
            << true << 2100.0 << 2100.0 << true << 2100.0 << 1800.0 << "+5 min slower than usual";
        // The reverse case: the route's own times say 20 minutes late, but the explanation has it
        // 100 s faster than its baseline, and a negative delay reads as the usual pace.
        QTest::newRow("first: faster than the baseline")
            << true << 2400.0 << 1200.0 << true << 1700.0 << 1800.0 << "at its usual pace";
        QTest::newRow("first: an hour")
            << true << 0.0 << 0.0 << true << 5400.0 << 1800.0 << "+1h slower than usual";
        // 6300 - 1800 = 4500 s, or 75 minutes. This text puts a space between hours and minutes,
        // which the pills do not.
        QTest::newRow("first: 75 minutes")
            << true << 0.0 << 0.0 << true << 6300.0 << 1800.0 << "+1h 15m slower than usual";
        QTest::newRow("first without explanation: own times")
            << true << 2400.0 << 1800.0 << false << 0.0 << 0.0 << "+10 min slower than usual";
        // The explanation is about the first route, so its 7200 s must not leak in here. The
        // alternative's own 150 s are 2.5 minutes and round up to 3.
        QTest::newRow("alternative: own times, whatever the explanation")
            << false << 2400.0 << 2250.0 << true << 9000.0 << 1800.0 << "+3 min slower than usual";
        QTest::newRow("alternative: half a minute rounds up")
            << false << 1830.0 << 1800.0 << false << 0.0 << 0.0 << "+1 min slower than usual";
        QTest::newRow("alternative: faster than usual")
            << false << 1700.0 << 1800.0 << false << 0.0 << 0.0 << "at its usual pace";
    }
    void delay()
    {
        QFETCH(bool, first);
        QFETCH(double, travel);
        QFETCH(double, normal);
        QFETCH(bool, hasExplanation);
        QFETCH(double, current);
        QFETCH(double, baseline);
        QFETCH(QString, text);
        MapSummaryCardInput input = twoRoutes();
        // The position in the list decides which rule applies, so the route under test goes into
        // slot 0 or slot 1 and is then put on show from there.
        input.routes[first ? 0 : 1] = route(QStringLiteral("Shown"), travel, normal);
        input.shownRoute = input.routes[first ? 0 : 1];
        if (hasExplanation)
            input.moodExplanation = explanation(current, baseline);
        const SummaryHeroModel hero = presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark).body->hero;
        QCOMPARE(hero.delay, text);
        // The usual pace reads quietly; a delay in the route's mood colour.
        QCOMPARE(hero.delayColor == Palette::secondaryLabel().dark,
                 text == QStringLiteral("at its usual pace"));
    }

    void moodForRoute_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<TrafficMood>("engineMood");
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("normal");
        QTest::addColumn<TrafficMood>("mood");
        // 1500 - 1200 = 300 s is exactly the 5-minute minimum, which already counts. The ratio of
        // 1.25 lies between 1.2 and 1.5, so the mood is moderate.
        QTest::newRow("alternative, exactly the minimum delay, ratio 1.25")
            << false << TrafficMood::clear << 1500.0 << 1200.0 << TrafficMood::moderate;
        QTest::newRow("alternative, no normal time")
            << false << TrafficMood::clear << 1500.0 << 0.0 << TrafficMood::unknown;
        // One second less makes 299 s. The ratio is still above 1.2, but the minimum delay comes
        // first and the route is clear. The engine's heavy mood has no say over an alternative.
        QTest::newRow("alternative, under the minimum delay")
            << false << TrafficMood::heavy << 1499.0 << 1200.0 << TrafficMood::clear;
        // 3600 / 3000 is exactly 1.2 and the delay of 10 minutes is well over the minimum, so only
        // the ratio is tested here; the next row does the same at 1.5.
        QTest::newRow("alternative, exactly the yellow ratio")
            << false << TrafficMood::clear << 3600.0 << 3000.0 << TrafficMood::moderate;
        QTest::newRow("alternative, exactly the red ratio")
            << false << TrafficMood::clear << 4500.0 << 3000.0 << TrafficMood::heavy;
        // Equal times would make this route clear, so heavy can only have come from the engine.
        QTest::newRow("first takes the engine's mood")
            << true << TrafficMood::heavy << 1500.0 << 1500.0 << TrafficMood::heavy;
        QTest::newRow("first, engine unknown: own times")
            << true << TrafficMood::unknown << 1500.0 << 1200.0 << TrafficMood::moderate;
    }
    void moodForRoute()
    {
        QFETCH(bool, first);
        QFETCH(TrafficMood, engineMood);
        QFETCH(double, travel);
        QFETCH(double, normal);
        QFETCH(TrafficMood, mood);
        // The filler routes run at their normal times. The judged one replaces one of them before
        // the call, because moodForRoute needs the list to tell whether it is the first.
        QList<Route> routes{route(QStringLiteral("A"), 1500, 1500), route(QStringLiteral("B"), 1600, 1600)};
        routes[first ? 0 : 1] = route(QStringLiteral("Judged"), travel, normal);
        QCOMPARE(MapSummary::moodForRoute(routes[first ? 0 : 1], routes, engineMood, kThresholds), mood);

        // The hero's accent follows that mood: the bright accent on dark, the deeper tone on light.
        MapSummaryCardInput input = twoRoutes();
        input.routes = routes;
        input.shownRoute = routes[first ? 0 : 1];
        // Replaces the heavy mood from twoRoutes(). The thresholds there are the same kThresholds,
        // so the presenter must reach the same mood as the direct call above.
        input.mood = engineMood;
        QCOMPARE(presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark).body->hero.valueColor,
                 Palette::moodText(mood).dark);
        const SummaryHeroModel light =
            presentMapSummaryCard(input, kNow, kNow, ColorScheme::light).body->hero;
        QCOMPARE(light.valueColor, Palette::moodText(mood).light);
        QCOMPARE(light.unitColor, Palette::moodText(mood).light);
    }

    // With no routes there is neither body nor pills, only the waiting text. The map attribution
    // does not depend on data: it follows its flag even on an empty card.
    void waitingCard()
    {
        MapSummaryCardInput input;
        input.showsMapboxAttribution = true;
        const MapSummaryCardModel model = presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark);
        QVERIFY(!model.body);
        QCOMPARE(model.waitingText, QStringLiteral("Waiting for route data\u2026"));
        QVERIFY(model.pills.isEmpty());
        QVERIFY(model.showsAttribution);
        input.showsMapboxAttribution = false;
        QVERIFY(!presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark).showsAttribution);
    }

    void selectorAndPadding_data()
    {
        QTest::addColumn<int>("routeCount");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<double>("padding");
        // A single route leaves nothing to choose, so there are no pills and the body gets 11
        // below it; with the selector in place it gets 9.
        QTest::newRow("one route") << 1 << QStringList{} << 11.0;
        QTest::newRow("two routes") << 2 << QStringList{"Fastest", "+8m"} << 9.0;
        // 3000 s against 2520 s is 50 - 42 = 8 minutes. The third route's 2500 s round to 42 as
        // well, so it reads Alt although it is 20 s faster. The card keeps the order of the list
        // and does not sort.
        QTest::newRow("three routes") << 3 << QStringList{"Fastest", "+8m", "Alt"} << 9.0;
    }
    void selectorAndPadding()
    {
        QFETCH(int, routeCount);
        QFETCH(QStringList, labels);
        QFETCH(double, padding);
        MapSummaryCardInput input = twoRoutes();
        // The third route is always added and the list then cut to the row's count. The first
        // route is on show and survives each cut, so shownRoute stays valid.
        input.routes.append(route(QStringLiteral("I-75 S"), 2500, 2400));
        input.routes.resize(routeCount);
        const MapSummaryCardModel model = presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark);
        QStringList shown;
        for (const SummaryPillModel &pill : model.pills)
            shown.append(pill.label);
        QCOMPARE(shown, labels);
        QCOMPARE(model.bodyBottomPadding, padding);
    }

    void choosingTheSecondRoute_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("dark") << ColorScheme::dark;
        QTest::newRow("light") << ColorScheme::light;
    }
    void choosingTheSecondRoute()
    {
        QFETCH(ColorScheme, scheme);
        MapSummaryCardInput input = twoRoutes();
        MapSummaryCardModel model = presentMapSummaryCard(input, kNow, kNow, scheme);
        // The phrase goes with the engine's judgement of the first route. It is expected here and
        // gone once the second route is chosen below.
        QCOMPARE(model.body->moodPhrase, std::optional(QStringLiteral("Brace yourself")));
        QVERIFY(model.pills[0].isSelected);
        QVERIFY(!model.pills[1].isSelected);
        // A pill that is not selected has no fill of its own, so its text takes the scheme's
        // secondary label colour and not an ink picked for a fill.
        QCOMPARE(model.pills[1].fill.alpha(), 0);
        QCOMPARE(model.pills[1].textColor, Palette::secondaryLabel().resolved(scheme));
        // With the engine's heavy mood, the first pill is red in both schemes.
        QCOMPARE(model.pills[0].fill, Palette::fromRgb(lightTextColor(TrafficMood::heavy)));

        input.shownRoute = input.routes[1];
        model = presentMapSummaryCard(input, kNow, kNow, scheme);
        QCOMPARE(model.body->routeName, QStringLiteral("Peachtree Rd"));
        QCOMPARE(model.body->hero.text.value, QStringLiteral("50"));
        // 3000 - 2700 = 300 s. The delay is still spelled out although the mood is clear: text and
        // mood are worked out separately.
        QCOMPARE(model.body->hero.delay, QStringLiteral("+5 min slower than usual"));
        QVERIFY(!model.body->moodPhrase);
        QVERIFY(!model.pills[0].isSelected);
        QVERIFY(model.pills[1].isSelected);
        // The ink is chosen from the fill, so a changed mood colour brings its matching text
        // colour with it.
        QCOMPARE(model.pills[1].textColor, Palette::inkOn(model.pills[1].fill));
        // 3,000 s against 2,700 s is clear by the ratio.
        QCOMPARE(model.pills[1].fill, Palette::fromRgb(lightTextColor(TrafficMood::clear)));
        QCOMPARE(model.pills[1].help, QStringLiteral("Peachtree Rd"));
        QCOMPARE(model.pills[1].routeID, input.routes[1].id);
    }

    void footer_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("minutesAgo"); // -1: never updated
        QTest::addColumn<bool>("shows");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        QTest::newRow("never updated") << 0 << -1 << false << false << ""
                                       << "";
        QTest::newRow("two failures") << 2 << 4 << true << false << "Updated 4m ago"
                                      << "";
        // Failing starts at the third failure in a row. With two, as in the row above, the footer
        // still shows the plain age and no detail.
        QTest::newRow("third failure") << 3 << 4 << true << true << "Offline"
                                       << "\u00b7 from 4m ago";
        QTest::newRow("third failure, just now") << 3 << 0 << true << true << "Offline"
                                                 << "\u00b7 from just now";
        // Failures show even when nothing was ever loaded; there is just no age to add. Without
        // failures, as in the first row, a missing update means no footer at all.
        QTest::newRow("never a success") << 5 << -1 << true << true << "Offline"
                                         << "";
    }
    void footer()
    {
        QFETCH(int, failures);
        QFETCH(int, minutesAgo);
        QFETCH(bool, shows);
        QFETCH(bool, failing);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        MapSummaryCardInput input = twoRoutes();
        input.consecutiveFailures = failures;
        input.lastErrorKind = QStringLiteral("offline");
        // The pinned clock is 10 minutes behind the real one: the failure's age follows the pinned
        // time, the plain age the timeline's.
        const QDateTime pinned = kNow.addSecs(-600);
        // The update is placed relative to the clock that should be read, so a mix-up shows.
        // Failing: 17:16 is 4 minutes before the pinned 17:20 but 14 before 17:30. Otherwise 17:26
        // is 4 minutes before 17:30 and still ahead of the pinned time. At -1 the field stays
        // unset.
        if (minutesAgo >= 0)
            input.lastUpdated = (failing ? pinned : kNow).addSecs(-60 * minutesAgo);
        const std::optional<SummaryFooterModel> footer =
            presentMapSummaryCard(input, kNow, pinned, ColorScheme::light).body->footer;
        QCOMPARE(footer.has_value(), shows);
        // The row without a footer has been checked in full by now, and going on would dereference
        // an empty optional.
        if (!footer)
            return;
        QCOMPARE(footer->isFailing, failing);
        QCOMPARE(footer->label, label);
        QCOMPARE(footer->detail, detail);
        if (failing) {
            // Icon and help follow the kind of error, through the same formatter the card is
            // expected to use, so new wording there needs no change here.
            QCOMPARE(footer->symbol, TrafficStatusFormat::errorIcon(input.lastErrorKind));
            QCOMPARE(footer->help, TrafficStatusFormat::errorHelp(input.lastErrorKind));
            QCOMPARE(footer->labelColor, Palette::orangeText().light);
        } else {
            QVERIFY(footer->symbol.isEmpty());
            QVERIFY(footer->help.isEmpty());
            QCOMPARE(footer->labelColor, Palette::tertiaryLabel().light);
        }
    }

    void arrivalFollowsThePinnedClock()
    {
        MapSummaryCardInput input = twoRoutes();
        input.routes[0] = route(QStringLiteral("A"), 42 * 60, 40 * 60);
        input.shownRoute = input.routes[0];
        // Local times and not UTC like kNow, because the arrival is shown as a local clock time
        // and the expected text must hold in whatever time zone the test runs.
        const QDateTime pinned = makeLocalDateTime(QDate(2025, 3, 4), QTime(8, 15));
        const QDateTime late = makeLocalDateTime(QDate(2025, 3, 4), QTime(23, 40));
        // 8:15 plus 42 minutes is 8:57. Counting from the timeline's 23:40 would give 12:22 AM
        // instead.
        QCOMPARE(presentMapSummaryCard(input, late, pinned, ColorScheme::dark).body->hero.eta,
                 QStringLiteral("ETA 8:57 AM"));
    }

    // Symbol and text have to change together with the direction. The routes are the same in both
    // rows, so nothing else can cause the difference.
    void direction_data()
    {
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("to work") << CommuteDirection::toWork << "building.2.fill"
                                 << "COMMUTE TO WORK";
        QTest::newRow("home") << CommuteDirection::toHome << "house.fill"
                              << "COMMUTE HOME";
    }
    void direction()
    {
        QFETCH(CommuteDirection, direction);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        MapSummaryCardInput input = twoRoutes();
        input.direction = direction;
        const SummaryBodyModel body = *presentMapSummaryCard(input, kNow, kNow, ColorScheme::dark).body;
        QCOMPARE(body.directionSymbol, symbol);
        QCOMPARE(body.directionText, text);
    }
};

// No GUI application is created, which is enough for plain values such as colours, texts and
// dates. Presenters must therefore not create widgets: a QWidget needs a QApplication.
QTEST_GUILESS_MAIN(TrafficMapPresentersTest)
#include "tst_trafficmappresenters.moc"
