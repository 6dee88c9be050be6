// The assembled popover: its rules by table (collapse with each override, the header's status,
// the badge's delay, which parts show in each engine state), the map card's sizes, and the view's
// wiring (the map toggle, appearance, the notch variant, the window fitter).

#include "model/DevClock.h"
#include "providers/MockTrafficProvider.h"
#include "support/DiagnosticsRecorder.h"
#include "support/EngineFixture.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/maps/MapboxAttribution.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverHeader.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/PopoverWindowFitter.h"
#include "ui/popover/RouteListView.h"
#include "ui/popover/SingleRouteCard.h"

#include <QAbstractButton>
#include <QtTest>

// Checks the popover at two depths. The plain functions headerStatus, presentPopover and
// presentExpandableMap are fed hand-built states and their returned models compared with table
// rows; then a real view is put over an engine whose state is forced, and its widgets are read
// back. Data runs one way: engine, readPopoverState, PopoverState joined with the view's own
// PopoverLocal and the developer overrides, PopoverModel, widgets. After changing the engine or
// the overrides a test calls flush() before reading the view. The DevClock override is shared by
// the whole process, so it has to be cleared again by whichever test sets it.
Q_DECLARE_METATYPE(tolvane::TrafficMood)
Q_DECLARE_METATYPE(tolvane::PopoverModel::RouteArea)
Q_DECLARE_METATYPE(tolvane::PopoverHeaderStatus::Kind)
Q_DECLARE_METATYPE(std::optional<tolvane::TrafficMood>)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace tolvane;

namespace {

using Area = PopoverModel::RouteArea;
using Kind = PopoverHeaderStatus::Kind;

// Times go in as minutes and are stored as seconds, so 30 becomes 1800. Every route gets the same
// three-point path, so nothing here can depend on the geometry.
Route routeOf(const QString &name, double minutes, double normalMinutes = 0)
{
    return Route::make(name, minutes * 60, normalMinutes * 60, minutes * 1000,
                       {{42.0, -83.0}, {42.1, -83.1}, {42.3, -83.2}});
}

RouteResult resultOf(const QList<double> &minutes)
{
    RouteResult result;
    for (int i = 0; i < minutes.size(); ++i)
        result.routes << routeOf(QStringLiteral("Route %1").arg(QChar(u'A' + i)), minutes.at(i), 25);
    return result;
}

// Only the collapse rule is set; the mood stays at its default, so the state's own mood is shown.
PopoverOverrides collapseOverride(CollapseOverride collapse)
{
    PopoverOverrides overrides;
    overrides.collapse = collapse;
    return overrides;
}

// Says nothing about addresses or developer mode: those stay at their defaults, which the header
// treats as not set up. Tests about addresses must set them afterwards. Mood, phrase and time are
// fixed so that expected values can be written out literally.
PopoverState stateWith(std::optional<RouteResult> result, bool loading = false, int failures = 0)
{
    PopoverState state;
    state.currentResult = std::move(result);
    state.isLoading = loading;
    state.consecutiveFailures = failures;
    state.mood = TrafficMood::clear;
    state.moodPhrase = QStringLiteral("Smooth sailing");
    state.now = QDateTime(QDate(2025, 1, 6), QTime(8, 15));
    return state;
}

// The map is closed, and the two phrases are the ones a view would draw at an opening. Fixed here,
// they let the header tables name the exact text; tests that need an open map copy this and set
// showMap.
const PopoverLocal kPhrases{false, QStringLiteral("Scouting the roads"), QStringLiteral("Lost signal")};

// A settings store and an engine of their own, with the mock provider's sample commute.
struct Engine : test::EngineFixture {
    // The fixture is a base class, so its clock already exists when this member is initialised,
    // and the mock and the engine tests work from the same clock.
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(clock);

    Engine()
    {
        placeCommute();
        startEngine(mock);
    }

    // The mood is recomputed after the result is in place, so that it belongs to these routes and
    // not to whatever the engine held before.
    void show(const RouteResult &result)
    {
        vm->applyForcedState({.currentResult = result});
        vm->updateMood();
    }
};

// A popover placed in a host whose environment it follows, as in the tray's window, with a map
// that loads no tiles.
struct Popover {
    explicit Popover(Engine &engine, PopoverView::Options options = {})
        : view(*engine.vm, engine.clock, options, &host)
    {
        // Brings the model and the widgets up to date at once, so a test can read them straight
        // after construction without running the event loop.
        view.flush();
    }
    // Runs as the initialiser of `environment`, that is before `view` is built, so the view finds
    // the scheme, the overrides and the map window callback already on its host. The callback
    // captures `this`, so a Popover has to stay where it was created.
    ViewEnvironment *makeEnvironment()
    {
        auto *made = new ViewEnvironment(nullptr);
        made->setColorScheme(ColorScheme::dark);
        made->setDevDesignOverrides(&overrides);
        made->setOpenMapWindow([this] { ++mapWindowOpenings; });
        ViewEnvironment::install(&host, made);
        return made;
    }
    // The host on screen (offscreen), and with it the popover: one opening.
    void open()
    {
        // Gives one show event per call. The first time, the view appears together with its host
        // and the second line changes nothing; after view.hide() the host is still visible, so
        // view.show() alone makes the next opening.
        host.show();
        view.show();
    }
    // The order of these members matters. makeEnvironment() uses the overrides, the counter and
    // the host, so they come before `environment`, and the view comes last because it needs both
    // host and environment. Destruction runs backwards: the view goes first and detaches itself
    // from the host, which would otherwise try to delete a child that was never on the heap.
    DevDesignOverrides overrides;
    int mapWindowOpenings = 0;
    QWidget host;
    ViewEnvironment *environment = makeEnvironment();
    PopoverView view;
};

} // namespace

// Qt Test runs the private slots as test functions and pairs each one with the slot of the same
// name ending in _data, running it once per row. A failing QCOMPARE or QVERIFY returns from the
// slot at once, so any clean-up has to come before the checks.
class PopoverViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all the other tests, so they start from an unpinned clock.
    void initTestCase() { DevClock::setOverride(std::nullopt); }

    // ---- rules

    void collapse_data()
    {
        QTest::addColumn<QList<double>>("minutes");
        QTest::addColumn<CollapseOverride>("override");
        QTest::addColumn<bool>("collapsed");
        const auto automatic = CollapseOverride::auto_;
        // Minutes are rounded before they are compared, and a route may differ from the first by
        // at most 2. Here 26.5 becomes 27, which is 3 away from 24, so the list shows; in the next
        // row 26.4 becomes 26, only 2 away, and the card shows.
        QTest::newRow("24.4, 26.5, 25.0: 24, 27, 25 -> list")
            << QList<double>{24.4, 26.5, 25.0} << automatic << false;
        QTest::newRow("24.4, 26.4, 22.6: 24, 26, 23 -> card")
            << QList<double>{24.4, 26.4, 22.6} << automatic << true;
        // Rounding can also bring routes together: 24.5 and 27.4 are 2.9 apart, but as 25 and 27
        // they collapse. The row after it lowers the first by a tenth, to 24, and the same second
        // route no longer fits.
        QTest::newRow("24.5 rounds up to 25: 25 and 27 -> card")
            << QList<double>{24.5, 27.4} << automatic << true;
        QTest::newRow("24.4 rounds down to 24: 24 and 27 -> list")
            << QList<double>{24.4, 27.4} << automatic << false;
        // The second and third routes are 4 minutes apart, yet each is only 2 from the first.
        // Comparing the slowest with the fastest would wrongly ask for the list here.
        QTest::newRow("the first is the reference: 30, 32, 28 -> card")
            << QList<double>{30, 32.4, 27.6} << automatic << true;
        QTest::newRow("one route -> card") << QList<double>{31} << automatic << true;
        QTest::newRow("no route -> card") << QList<double>{} << automatic << true;
        QTest::newRow("expanded forces the list of one")
            << QList<double>{31} << CollapseOverride::expanded << false;
        QTest::newRow("collapsed forces the card of three far apart")
            << QList<double>{20, 35, 50} << CollapseOverride::collapsed << true;
        QTest::newRow("expanded with routes alike")
            << QList<double>{20, 20.5} << CollapseOverride::expanded << false;
    }
    void collapse()
    {
        QFETCH(QList<double>, minutes);
        QFETCH(CollapseOverride, override);
        QFETCH(bool, collapsed);
        const RouteResult result = resultOf(minutes);
        // The rule is checked on its own first, then through the presenter, so a failure tells
        // whether the rule or its use is at fault.
        QCOMPARE(shouldCollapse(result, collapseOverride(override)), collapsed);

        // In the popover: the card shows the first route, the list every route.
        const PopoverModel model = presentPopover(stateWith(result), kPhrases, collapseOverride(override));
        if (collapsed && !minutes.isEmpty()) {
            QCOMPARE(model.routeArea, Area::singleCard);
            QCOMPARE(model.card->route.id, result.routes.first().id);
        } else if (collapsed) {
            // An empty result counts as collapsed, but there is no first route to put on a card,
            // so the presenter must show no route area at all.
            QCOMPARE(model.routeArea, Area::none);
        } else {
            QCOMPARE(model.routeArea, Area::list);
            QCOMPARE(model.list->result.routes.size(), minutes.size());
        }
    }

    // Without both addresses the header prompts for them; with both it never does: it shows the
    // loading phrase before the first answer and the failure wording after failed refreshes.
    void headerStatus_data()
    {
        QTest::addColumn<bool>("entered");
        QTest::addColumn<bool>("addresses");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("failures");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        // The rows fix an order of precedence. A result with routes wins over everything, then a
        // running load, and only then failures or missing addresses. So three failures during a
        // load still show the loading phrase, and a kept route stays up however many refreshes
        // fail.
        QTest::newRow("loading, no result") << false << false << false << true << 0 << Kind::loading << "Scouting the roads";
        QTest::newRow("loading with a kept result") << false << false << true << true << 0 << Kind::route << "";
        // Without addresses, failures count only from the third on: at 2 the set-up prompt stays,
        // at 3 the error title takes over.
        QTest::newRow("2 failures, no result, no addresses") << false << false << false << false << 2 << Kind::empty << "";
        QTest::newRow("3 failures, no result") << false << false << false << false << 3 << Kind::error << "Lost signal";
        QTest::newRow("loading and 3 failures, no result")
            << false << false << false << true << 3 << Kind::loading << "Scouting the roads";
        QTest::newRow("3 failures with a kept result") << false << false << true << false << 5 << Kind::route << "";
        QTest::newRow("nothing yet, no addresses") << false << false << false << false << 0 << Kind::empty << "";

        // With both addresses known, the loading phrase shows even though no load is running yet,
        // because the first answer is still to come.
        QTest::newRow("addresses, nothing yet")
            << true << true << false << false << 0 << Kind::loading << "Scouting the roads";
        // With addresses known, the first failure already shows. Failures 1 and 2 are titled after
        // the error kind, here "Offline"; from the third the title is the phrase drawn for this
        // opening.
        QTest::newRow("addresses, 1 failure") << true << true << false << false << 1 << Kind::error << "Offline";
        QTest::newRow("addresses, 2 failures") << true << true << false << false << 2 << Kind::error << "Offline";
        QTest::newRow("addresses, 3 failures") << true << true << false << false << 3 << Kind::error << "Lost signal";
        QTest::newRow("addresses, loading after 2 failures")
            << true << true << false << true << 2 << Kind::loading << "Scouting the roads";
        QTest::newRow("addresses, a result") << true << true << true << false << 1 << Kind::route << "";
        // Both typed, not located (offline at the look-up, or no such place): never the set-up
        // prompt; what happened and where to look, unless a kept route is there to show.
        QTest::newRow("typed, not found") << true << false << false << false << 0 << Kind::addressNotFound << "";
        QTest::newRow("typed, not found, engine failing")
            << true << false << false << false << 2 << Kind::addressNotFound << "";
        QTest::newRow("typed, not found, kept result") << true << false << true << false << 0 << Kind::route << "";
    }
    void headerStatus()
    {
        QFETCH(bool, entered);
        QFETCH(bool, addresses);
        QFETCH(bool, hasResult);
        QFETCH(bool, loading);
        QFETCH(int, failures);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        const std::optional<RouteResult> result =
            hasResult ? std::optional<RouteResult>(resultOf({30})) : std::nullopt;
        // Entered and known are separate facts: an address can be typed without having been
        // located, and only the combination of entered and not known leads to addressNotFound.
        PopoverState state = stateWith(result, loading, failures);
        state.addressesKnown = addresses;
        state.addressesEntered = entered;
        // An error kind exists only when something failed, so rows with 0 failures also cover the
        // case without one.
        state.lastErrorKind = failures ? std::optional(QStringLiteral("offline")) : std::nullopt;
        const PopoverHeaderStatus status = tolvane::headerStatus(state, kPhrases);
        QCOMPARE(status.kind, kind);
        // The loading text sits in `phrase`, other wording in `title`. For the route, empty and
        // addressNotFound rows the expected text is empty, which checks that no title slips in.
        QCOMPARE(kind == Kind::loading ? status.phrase : status.title, text);
    }

    // The failure wording follows the engine's last error kind; an answer without any route says so;
    // developer mode's forced empty state stays the set-up prompt.
    void headerStatusWithAddresses_data()
    {
        QTest::addColumn<std::optional<QString>>("errorKind");
        QTest::addColumn<bool>("emptyResult");
        QTest::addColumn<bool>("devMode");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        const std::optional<QString> none;
        QTest::newRow("address not found") << std::optional<QString>("geocoding_failed") << false << false
                                           << Kind::error << "Address not found";
        QTest::newRow("rate limited") << std::optional<QString>("rate_limited") << false << false << Kind::error
                                      << "Rate limited";
        // Here the engine did answer, with an empty list and no failure. The same answer without
        // known addresses gives the set-up prompt instead, as the last row of partsByState shows.
        QTest::newRow("an answer without routes") << none << true << false << Kind::error << "No route";
        QTest::newRow("developer mode, forced empty") << none << false << true << Kind::empty << "";
    }
    void headerStatusWithAddresses()
    {
        QFETCH(std::optional<QString>, errorKind);
        QFETCH(bool, emptyResult);
        QFETCH(bool, devMode);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        // A result holding no routes is not the same as no result, so the two are built
        // differently. An error kind comes with a single failure, below the count of three at
        // which the opening's phrase would replace its wording.
        PopoverState state = stateWith(emptyResult ? std::optional(resultOf({})) : std::nullopt, false,
                                       errorKind ? 1 : 0);
        state.addressesKnown = true;
        state.isDevMode = devMode;
        state.lastErrorKind = errorKind;
        const PopoverHeaderStatus status = tolvane::headerStatus(state, kPhrases);
        QCOMPARE(status.kind, kind);
        QCOMPARE(status.title, text);
    }

    // The time handed to readPopoverState is years away from the pinned one, so an arrival of
    // 8:45, 30 minutes after 8:15, can only come from the pin.
    void arrivalCountsFromThePinnedClock()
    {
        const QDateTime pinned(QDate(2025, 1, 6), QTime(8, 15));
        DevClock::setOverride(pinned);
        Engine engine;
        engine.show(resultOf({30}));
        const PopoverState state = readPopoverState(*engine.vm, QDateTime(QDate(2030, 5, 5), QTime(17, 2)));
        // Cleared before the first check, because a failing check leaves the function and would
        // carry the pinned time into the tests that follow.
        DevClock::setOverride(std::nullopt);
        const PopoverHeaderStatus status = tolvane::headerStatus(state, kPhrases);
        QCOMPARE(status.kind, Kind::route);
        QCOMPARE(status.minutes, 30);
        QCOMPARE(status.eta, QDateTime(QDate(2025, 1, 6), QTime(8, 45)));
    }

    void baselineDelay_data()
    {
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<int>("delay");
        // The difference is in seconds: 1830 - 1500 = 330, or 5.5 minutes, shown as 6. The
        // negative row guards the other side: adding a half and rounding down would turn -5.5 into
        // -5, not -6. At 29 seconds over, 0.48 of a minute rounds to 0.
        QTest::newRow("1830 vs 1500: 5.5 rounds away from zero") << 1830.0 << 1500.0 << 6;
        QTest::newRow("faster than the baseline") << 1380.0 << 1500.0 << -2;
        QTest::newRow("-5.5 rounds away from zero") << 1170.0 << 1500.0 << -6;
        QTest::newRow("29 seconds over") << 1529.0 << 1500.0 << 0;
    }
    void baselineDelay()
    {
        QFETCH(double, travel);
        QFETCH(double, baseline);
        QFETCH(int, delay);
        Route route = routeOf(QStringLiteral("A"), 0);
        // Set directly in seconds, since routeOf takes minutes and the rows need exact half
        // minutes.
        route.travelTime = travel;
        QCOMPARE(baselineDelayMinutes(route, baseline), delay);
    }

    // The two possible baselines lead to different delays, so the badge shows which was used:
    // against the stored 1500 seconds the 1830 second trip is 5.5 minutes late, shown as 6;
    // against the route's own 1200 it would be 10.5.
    void badgeDelayUsesTheStoredBaseline()
    {
        Engine engine;
        Route route = routeOf(QStringLiteral("A"), 0, 20);
        route.travelTime = 1830;
        RouteResult result;
        result.routes << route;
        engine.show(result);
        // Without a stored baseline the route's own normal time is the fallback.
        QCOMPARE(readPopoverState(*engine.vm, engine.clock.now()).fastestBaselineSeconds, 1200.0);
        engine.settings->setBaselineSource(BaselineSource::manual);
        engine.settings->setBaselineToWorkTime(1500);
        const PopoverModel model =
            presentPopover(readPopoverState(*engine.vm, engine.clock.now()), kPhrases, {});
        QCOMPARE(model.badge->delayMinutes, 6);
    }

    // Which parts show in each engine state: the header and the footer always; the badge and the
    // map card only with a result; one card or the list by the collapse rule.
    void partsByState_data()
    {
        QTest::addColumn<std::optional<QList<double>>>("minutes");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("failures");
        QTest::addColumn<Kind>("header");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<Area>("area");
        QTest::addColumn<bool>("map");
        QTest::addColumn<bool>("footerError");
        using Minutes = std::optional<QList<double>>;
        // Minutes() is no result at all, while Minutes(QList<double>{}) in the last row is an
        // answer without routes. The difference shows: the first has no badge and no map model,
        // the second has both, with a delay of 0 and no route area.
        QTest::newRow("not configured")
            << Minutes() << false << 0 << Kind::empty << false << Area::none << false << false;
        QTest::newRow("first load") << Minutes() << true << 0 << Kind::loading << false << Area::none << false
                                    << false;
        QTest::newRow("failing, nothing kept")
            << Minutes() << false << 3 << Kind::error << false << Area::none << false << true;
        QTest::newRow("one clear route") << Minutes(QList<double>{24}) << false << 0 << Kind::route << true
                                         << Area::singleCard << true << false;
        QTest::newRow("routes far apart") << Minutes(QList<double>{41, 48, 55}) << false << 0 << Kind::route
                                          << true << Area::list << true << false;
        QTest::newRow("failing with a kept result") << Minutes(QList<double>{41}) << false << 4 << Kind::route
                                                    << true << Area::singleCard << true << true;
        QTest::newRow("refreshing a kept result") << Minutes(QList<double>{41}) << true << 0 << Kind::route
                                                  << true << Area::singleCard << true << false;
        QTest::newRow("a result without routes")
            << Minutes(QList<double>{}) << false << 0 << Kind::empty << true << Area::none << true << false;
    }
    void partsByState()
    {
        QFETCH(std::optional<QList<double>>, minutes);
        QFETCH(bool, loading);
        QFETCH(int, failures);
        QFETCH(Kind, header);
        QFETCH(bool, badge);
        QFETCH(Area, area);
        QFETCH(bool, map);
        QFETCH(bool, footerError);
        const std::optional<RouteResult> result =
            minutes ? std::optional<RouteResult>(resultOf(*minutes)) : std::nullopt;
        const PopoverModel model = presentPopover(stateWith(result, loading, failures), kPhrases, {});
        QCOMPARE(model.status.kind, header);
        QCOMPARE(model.badge.has_value(), badge);
        if (badge && minutes->isEmpty())
            QCOMPARE(model.badge->delayMinutes, 0);
        QCOMPARE(model.routeArea, area);
        QCOMPARE(model.card.has_value(), area == Area::singleCard);
        QCOMPARE(model.list.has_value(), area == Area::list);
        QCOMPARE(model.map.has_value(), map);
        QCOMPARE(model.footer.hasError, footerError);
        QCOMPARE(model.footer.isLoading, loading);

        // The widgets follow: hidden parts take no room.
        Engine engine;
        // Stopped before the state is forced, so that no scheduled refresh can replace it while
        // the widgets are being checked.
        engine.vm->stopPolling();
        engine.vm->applyForcedState(
            {.currentResult = result, .consecutiveFailures = failures, .isLoading = loading});
        Popover popover(engine);
        // The host is never shown in this test, so isVisible() would be false for every part.
        // isVisibleTo() asks whether the part would show if the view did, which depends only on
        // what the view hid itself.
        QCOMPARE(popover.view.badge()->isVisibleTo(&popover.view), badge);
        QCOMPARE(popover.view.singleRouteCard()->isVisibleTo(&popover.view), area == Area::singleCard);
        QCOMPARE(popover.view.routeList()->isVisibleTo(&popover.view), area == Area::list);
        QVERIFY(!popover.view.mapCard()->isVisibleTo(&popover.view)); // closed until a route is clicked
        QCOMPARE(popover.view.footer()->model().error.has_value(), footerError);
    }

    // Every part takes the overridden mood; the badge keeps the engine's phrase.
    void moodOverride()
    {
        // Routes of 20 and 35 minutes are far enough apart for the list. The card's mood needs a
        // second model with a single route, since a model holds either a list or a card.
        const RouteResult far = resultOf({20, 35});
        PopoverOverrides overrides;
        overrides.mood = TrafficMood::heavy;
        const PopoverModel model = presentPopover(stateWith(far), kPhrases, overrides);
        QCOMPARE(model.mood, TrafficMood::heavy);
        QCOMPARE(model.badge->mood, TrafficMood::heavy);
        QCOMPARE(model.badge->phrase, QStringLiteral("Smooth sailing"));
        QCOMPARE(model.list->mood, TrafficMood::heavy);
        QCOMPARE(presentPopover(stateWith(resultOf({20})), kPhrases, overrides).card->mood,
                 TrafficMood::heavy);
        QCOMPARE(displayedMood(TrafficMood::clear, PopoverOverrides::from(nullptr)), TrafficMood::clear);

        // In the view: the header, the badge and the glow.
        Engine engine;
        engine.show(resultOf({20}));
        Popover popover(engine);
        // Set on the same object the environment points to; the flush after it carries the change
        // into the view's model and widgets.
        popover.overrides.setMoodOverride(TrafficMood::heavy);
        popover.view.flush();
        QCOMPARE(popover.view.model().mood, TrafficMood::heavy);
        QCOMPARE(popover.view.badge()->model().mood, TrafficMood::heavy);
        QCOMPARE(popover.view.glowColor(), Palette::moodAccent(TrafficMood::heavy));
        // The override is for display only: the engine's own mood must not become the overridden
        // one.
        QCOMPARE(engine.vm->mood() == TrafficMood::heavy, false);
        // The loading phrase of the next opening comes from the heavy phrases.
        popover.open();
        QVERIFY(moodPhrases(TrafficMood::heavy).contains(popover.view.local().loadingPhrase));
    }

    // Changes one input at a time on the same state. The address override is switched off again
    // before developer mode goes on, which proves that either of them alone brings up the
    // developer badge.
    void footerAndListInputs()
    {
        PopoverState state = stateWith(resultOf({20, 35, 50}));
        QVERIFY(!presentPopover(state, kPhrases, {}).footer.showsDevBadge);
        state.devAddressOverride = true;
        QVERIFY(presentPopover(state, kPhrases, {}).footer.showsDevBadge);
        state.devAddressOverride = false;
        state.isDevMode = true;
        QVERIFY(presentPopover(state, kPhrases, {}).footer.showsDevBadge);

        // The list marks the map's route only while the map is open: the selection, else the first.
        PopoverLocal open = kPhrases;
        open.showMap = true;
        QVERIFY(!presentPopover(state, kPhrases, {}).list->selectedRoute);
        QCOMPARE(presentPopover(state, open, {}).list->selectedRoute->id,
                 state.currentResult->routes.at(0).id);
        state.selectedRouteID = state.currentResult->routes.at(2).id;
        QCOMPARE(presentPopover(state, open, {}).list->selectedRoute->id,
                 state.currentResult->routes.at(2).id);

        // The credit strip only for Mapbox traffic.
        QVERIFY(!presentPopover(state, open, {}).map->showsMapboxAttribution);
        state.showsMapboxAttribution = true;
        QVERIFY(presentPopover(state, open, {}).map->showsMapboxAttribution);
        QVERIFY(presentPopover(state, open, {}).map->isExpanded);
    }

    void mapCardSize_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("routes");
        QTest::addColumn<bool>("mapbox");
        QTest::addColumn<double>("height");
        // The map is 200 high and the credit strip adds 18. Being open is not enough: without
        // routes the height is 0, strip included.
        QTest::newRow("open, Mapbox traffic") << true << 2 << true << 218.0;
        QTest::newRow("open, platform directions") << true << 2 << false << 200.0;
        QTest::newRow("open without routes") << true << 0 << true << 0.0;
        QTest::newRow("closed") << false << 2 << true << 0.0;
    }
    void mapCardSize()
    {
        QFETCH(bool, expanded);
        QFETCH(int, routes);
        QFETCH(bool, mapbox);
        QFETCH(double, height);
        ExpandableMapInputs inputs;
        // Round brackets make a list of `routes` copies of 30, and none for 0; braces would mean a
        // list of the two numbers.
        inputs.routes = resultOf(QList<double>(routes, 30)).routes;
        inputs.isExpanded = expanded;
        inputs.showsMapboxAttribution = mapbox;
        const ExpandableMapModel model = presentExpandableMap(inputs);
        QCOMPARE(model.height, height);
        QCOMPARE(model.isShown, height > 0);
        QVERIFY(model.map.incidents.isEmpty());
        QVERIFY(!model.map.isInteractive);

        ExpandableMapView card(new RouteMapView(false, std::nullopt, nullptr));
        card.setInputs(inputs);
        QCOMPARE(card.sizeHint().height(), int(height));
        QCOMPARE(card.isHidden(), height == 0);
        // A card of no height must also let clicks through, not just be hidden.
        QCOMPARE(card.testAttribute(Qt::WA_TransparentForMouseEvents), height == 0);
        // Asked relative to the card, so the strip's own setting is seen even in the rows where
        // the card itself is hidden.
        QCOMPARE(card.attribution()->isVisibleTo(&card), mapbox);
    }

    // ---- the view

    void mapToggle()
    {
        Engine engine;
        const RouteResult result = resultOf({20, 35, 50});
        engine.show(result);
        Popover popover(engine);
        const Route &a = result.routes.at(0);
        const Route &b = result.routes.at(1);
        QCOMPARE(popover.view.model().routeArea, Area::list);

        // Closed: tapping A opens the map on A.
        popover.view.toggleMap(a);
        QVERIFY(popover.view.local().showMap);
        QCOMPARE(engine.vm->selectedRouteID(), a.id);
        // 200 and not 218, because this engine's traffic brings no credit strip.
        QCOMPARE(popover.view.mapCard()->currentHeight(), 200.0);
        QCOMPARE(popover.view.routeList()->inputs().selectedRoute->id, a.id);
        // Tapping B moves the map to B.
        popover.view.toggleMap(b);
        QVERIFY(popover.view.local().showMap);
        QCOMPARE(engine.vm->selectedRouteID(), b.id);
        // Tapping B again closes it and clears the selection.
        popover.view.toggleMap(b);
        QVERIFY(!popover.view.local().showMap);
        QCOMPARE(engine.vm->selectedRouteID(), std::nullopt);
        QVERIFY(popover.view.mapCard()->isHidden());
        QVERIFY(!popover.view.routeList()->inputs().selectedRoute);

        // Open with no selection: the first route stands in for it, so tapping it closes the map.
        popover.view.toggleMap(a);
        // An empty id given explicitly means "no route selected", while the map stays open. The
        // flush is needed so that the view knows this before the next tap is judged.
        engine.vm->applyForcedState({.selectedRouteID = std::optional<QString>()});
        popover.view.flush();
        popover.view.toggleMap(a);
        QVERIFY(!popover.view.local().showMap);

        // A click on the open map closes it; the round button opens the map window and leaves it open.
        popover.view.resize(popover.view.sizeHint());
        popover.view.toggleMap(b);
        ExpandableMapView *card = popover.view.mapCard();
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        QCOMPARE(popover.mapWindowOpenings, 1);
        QVERIFY(popover.view.local().showMap);
        MapCanvas *canvas = card->mapView()->canvas();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
        QVERIFY(!popover.view.local().showMap);
        // Still 1 after the canvas click: closing the map must not open the map window as well.
        QCOMPARE(popover.mapWindowOpenings, 1);
    }

    void singleCardTapOpensTheMap()
    {
        Engine engine;
        const RouteResult result = resultOf({24});
        engine.show(result);
        Popover popover(engine);
        popover.open();
        popover.view.resize(popover.view.sizeHint());
        QTest::mouseClick(popover.view.singleRouteCard(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(popover.view.local().showMap);
        QCOMPARE(engine.vm->selectedRouteID(), result.routes.first().id);
        const double closedHeight = popover.view.contentHeight();
        QVERIFY(closedHeight > 0);
        // The popover is 320 wide outside the notch, so asking for the height at that width must
        // agree with the size hint, or a window sized by one would not suit the other.
        QCOMPARE(popover.view.heightForWidth(320), popover.view.sizeHint().height());
    }

    void eachOpeningPicksPhrasesAndLogsOnce()
    {
        // Created before the engine and the view, so that it is listening from their first line on
        // and outlives both.
        DiagnosticsRecorder recorder;
        Engine engine;
        engine.vm->stopPolling();
        engine.vm->applyForcedState({.consecutiveFailures = 3});
        Popover popover(engine);
        // Building and flushing a view is not an opening: the count stays at 0 until the view is
        // first shown, then goes up by one each time.
        QCOMPARE(popover.view.fitPass(), 0);
        QSet<QString> picked;
        for (int opening = 1; opening <= 12; ++opening) {
            popover.open();
            QCOMPARE(popover.view.fitPass(), opening);
            QVERIFY(EmptyState::errorPhrases().contains(popover.view.local().errorPhrase));
            picked << popover.view.local().errorPhrase;
            // Without hiding, the next open() would find the view already visible, send no show
            // event and count as no opening.
            popover.view.hide();
        }
        // Independent draws: twelve openings do not all land on one phrase (odds 4^-11).
        QVERIFY(picked.size() > 1);
        QCOMPARE(recorder.linesStartingWith(QStringLiteral("menu opened")).size(), 12);
        QCOMPARE(EmptyState::errorPhrases(),
                 (QStringList{"Lost signal", "Can't reach the traffic gods", "The internet took a detour",
                              "Signals crossed, trying again"}));
    }

    void notchVariant()
    {
        Engine engine;
        engine.show(resultOf({24}));
        // The first option puts the view in the notch, the second turns capture mode on. Both are
        // set so that the end of this block can show that the notch wins.
        Popover island(engine, PopoverView::Options{true, true});
        QCOMPARE(island.view.width(), 384);
        QVERIFY(!island.view.windowFitter());
        island.view.resize(island.view.sizeHint());
        // Transparent: no background, no glow.
        QImage image(island.view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background that render() would otherwise fill
        // in. A pixel near the top right corner that is still fully transparent then means that
        // the view itself painted nothing there.
        island.view.render(&image, {}, {}, QWidget::DrawChildren);
        QCOMPARE(image.pixelColor(image.width() - 10, 4).alpha(), 0);
        // No capture-mode map either.
        island.open();
        island.view.hide();
        QVERIFY(!island.view.local().showMap);

        Popover popover(engine);
        QCOMPARE(popover.view.width(), 320);
        QVERIFY(popover.view.windowFitter());
    }

    // Up to the largest font scale, the header, the badge and the footer keep every text whole
    // inside the popover's fixed width: columns stack, the badge and the footer wrap.
    void largeTextStaysInside_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("inNotch");
        QTest::addColumn<double>("minutes");
        // Gives 12 rows: three scales, in the popover and the notch, each with a short and a long
        // delay. Against the normal 25 minutes, 31 is 6 late and 95 is 70 late, so the second
        // makes the badge's text longer.
        for (const double scale : {1.0, 1.3, 2.0}) {
            for (const bool notch : {false, true}) {
                const QString where = notch ? QStringLiteral("island") : QStringLiteral("popover");
                QTest::addRow("%s, scale %.1f, moderate", qPrintable(where), scale) << scale << notch << 31.0;
                QTest::addRow("%s, scale %.1f, hours late", qPrintable(where), scale)
                    << scale << notch << 95.0;
            }
        }
    }
    void largeTextStaysInside()
    {
        QFETCH(double, scale);
        QFETCH(bool, inNotch);
        QFETCH(double, minutes);
        Engine engine;
        engine.show(resultOf({minutes}));
        // Failures on top of a kept route: the badge stays and the footer gains its error label,
        // the fullest state for the texts to fit in.
        engine.vm->applyForcedState({.consecutiveFailures = 3, .lastErrorKind = QStringLiteral("offline")});
        Popover popover(engine, PopoverView::Options{inNotch, false});
        popover.overrides.setFontScale(scale);
        popover.open();
        popover.view.flush();
        popover.view.resize(popover.view.sizeHint());
        // Lets the layouts settle after the resize; measured earlier, the parts could still have
        // their old places.
        QCoreApplication::processEvents();
        QVERIFY(popover.view.footer()->errorLabel()->isVisible());

        const QRect area = popover.view.rect();
        for (QWidget *part :
             {static_cast<QWidget *>(popover.view.header()), static_cast<QWidget *>(popover.view.badge()),
              static_cast<QWidget *>(popover.view.footer())}) {
            QList<QWidget *> leaves{part};
            for (QWidget *child : part->findChildren<QWidget *>()) {
                // A widget with a layout has that layout as a child object, so this keeps only the
                // innermost widgets, those that draw text or icons themselves, and leaves out
                // hidden ones.
                if (child->isVisible() && child->children().isEmpty())
                    leaves.append(child);
            }
            for (QWidget *leaf : leaves) {
                const QRect placed(leaf->mapTo(&popover.view, QPoint(0, 0)), leaf->size());
                const QString name =
                    QString::fromLatin1(leaf->metaObject()->className()) + u' ' + leaf->accessibleName();
                QVERIFY2(area.contains(placed), qPrintable(name));
                // Wrapping widgets are judged by the height they need at the width they really
                // got, and may be narrower than their preferred width. The others must get their
                // full size hint, or their text would be cut.
                const int neededHeight = leaf->hasHeightForWidth() ? leaf->heightForWidth(leaf->width())
                                                                   : leaf->sizeHint().height();
                const int neededWidth =
                    leaf->hasHeightForWidth() ? leaf->minimumSizeHint().width() : leaf->sizeHint().width();
                QVERIFY2(leaf->width() >= neededWidth && leaf->height() >= neededHeight, qPrintable(name));
                for (QWidget *other : leaves) {
                    // The part itself is in the list for the size checks, but it encloses its own
                    // leaves and would overlap them all, so it is left out here. Leaves that
                    // merely touch do not count as overlapping.
                    if (other != leaf && other != part && leaf != part) {
                        const QRect otherPlaced(other->mapTo(&popover.view, QPoint(0, 0)), other->size());
                        QVERIFY2(!placed.intersects(otherPlaced), qPrintable(name));
                    }
                }
            }
        }
    }

    void captureModeOpensTheMapEvenWhenLeftEarly()
    {
        Engine engine;
        engine.show(resultOf({24}));
        Popover popover(engine, PopoverView::Options{false, true});
        popover.open();
        // In capture mode the map is not open right after the opening; hiding the view before that
        // happens must still leave it open. The plain popover below shows that hiding alone does
        // not do this.
        QVERIFY(!popover.view.local().showMap);
        popover.view.hide();
        QVERIFY(popover.view.local().showMap);

        Popover plain(engine);
        plain.open();
        plain.view.hide();
        QVERIFY(!plain.view.local().showMap);
    }

    // The fitter resizes an untitled window to its content, keeping the top edge, once per
    // (opening, height), and only when off by more than one point.
    void windowFitter()
    {
        // Frameless means without a title bar, the kind of window the fitter may resize. The
        // fitter is given only the content and has to find the window from there.
        QWidget window(nullptr, Qt::FramelessWindowHint);
        auto *content = new QWidget(&window);
        window.setGeometry(100, 200, 320, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PopoverWindowFitter fitter(content);

        fitter.update(1, 412);
        // Had the fit happened inside update(), the height would already be 412. The next line
        // runs the event loop until it is.
        QCOMPARE(window.height(), 300); // on a later turn, not at once
        QTRY_COMPARE(window.height(), 412);
        QCOMPARE(window.y(), 200);

        // 412.8 is only 0.8 away from 412, so nothing moves, but this height still counts as
        // handled for opening 1.
        fitter.update(1, 412.8); // within a point: left alone
        QCoreApplication::processEvents();
        QCOMPARE(window.height(), 412);

        window.resize(320, 380);
        // The window is now 32.8 off, far more than a point, and still stays. The pair (1, 412.8)
        // was used up by the call above even though that one resized nothing, so a size set in
        // between is not fought over.
        fitter.update(1, 412.8); // the same key again: nothing
        QCoreApplication::processEvents();
        QCOMPARE(window.height(), 380);
        // The opening number is part of the key, so the same height is applied again, as 413 whole
        // points.
        fitter.update(2, 412.8); // a new opening fits again
        QTRY_COMPARE(window.height(), 413);

        fitter.update(3, 0); // height not known yet
        QCoreApplication::processEvents();
        QCOMPARE(window.height(), 413);

        QWidget titled;
        auto *inTitled = new QWidget(&titled);
        titled.resize(320, 300);
        titled.show();
        PopoverWindowFitter titledFitter(inTitled);
        titledFitter.update(1, 500);
        // Gives a postponed resize its chance to run, so that an unchanged height means none was
        // asked for.
        QCoreApplication::processEvents();
        QCOMPARE(titled.height(), 300);
    }
};

// Creates the application object that widgets need before running the slots. The include below it
// is required because the Q_OBJECT class is declared in a .cpp file, so its generated code has to
// be compiled in here.
QTEST_MAIN(PopoverViewTest)

#include "tst_popoverview.moc"
