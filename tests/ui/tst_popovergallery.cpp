// Review sheet of the whole popover over the mock provider's sample commute: clear, moderate and
// heavy traffic, the first load, a failure with nothing kept and a program not set up yet, in both
// colour schemes; then the route list with its map open, Mapbox traffic's credit strip, a larger
// font scale and the notch island's variant; then the largest font scale on the states with the most text.

#include "FixtureBaseMap.h"
#include "model/DevClock.h"
#include "model/LocalTime.h"
#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"
#include "support/GallerySheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/popover/PopoverView.h"

#include <QPainter>
#include <QPainterPath>
#include <QtTest>

using namespace tolvane;

namespace {

// Any scheme other than dark is captioned "light".
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The engine in developer mode on the mock provider, as a new user trying the program sees it.
struct Scene : test::EngineFixture {
    // The mock reads the fixture's clock. The fixture is the base class, so its clock exists
    // before this member is built. The pointer is shared because enableDevMode() is handed the
    // same provider that the setters below change.
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(clock);

    // With `configured` false no commute is placed, so the engine starts without two ends to route
    // between; the "not configured" pictures need that. Everything after that step is the same for
    // both kinds of scene.
    explicit Scene(bool configured = true)
    {
        // A Monday at 8:15, set before the engine starts so that nothing it works out at start
        // depends on the real date.
        clock.setNow(makeLocalDateTime(QDate(2025, 1, 6), QTime(8, 15)));
        // The commute's ends are the first and last points of the sample line, so the ends and the
        // mock's route agree on the map.
        if (configured)
            placeCommute(MockTrafficProvider::samplePolyline().first(),
                         MockTrafficProvider::samplePolyline().last());
        startEngine(nullptr);
        // The tests put states in by hand; a poll firing between that and the picture could
        // replace them.
        vm->stopPolling();
        // The midpoint stands in for chance: a range of 2 to 6 gives 4 on each call. Without it
        // the mock's figures, and so the pictures, could differ from run to run.
        mock->setRandomSource([](double low, double high) { return (low + high) / 2; });
        mock->setIncludeCongestion(true);
        mock->setIncludeIncidents(false);
        mock->setAlternateRouteCount(0);
        mock->setLastUpdatedMinutesAgo(2);
    }

    // Sets up the mock, takes one result from it and forces that result into the view model, with
    // no fetch to wait for. Call it before building a Shot, whose constructor already sizes the
    // popover to its content.
    void showCommute(double minutes, double normal, int alternates = 0, double alternateDelay = 4)
    {
        mock->setTravelTimeMinutes(minutes);
        mock->setNormalTimeMinutes(normal);
        mock->setAlternateRouteCount(alternates);
        mock->setAlternateDelayMinutes(alternateDelay);
        vm->enableDevMode(mock);
        // Stopped a second time, after developer mode is switched on, so that a poll started by
        // the switch cannot run over the forced state.
        vm->stopPolling();
        // Made after the setters above, since the result has to carry their values.
        const RouteResult result = mock->makeResult();
        // The update time is the result's own fetch time, so the age the popover tells belongs to
        // the routes it shows. Fields not named here take their defaults.
        vm->applyForcedState({.currentResult = result,
                              .consecutiveFailures = 0,
                              .isLoading = false,
                              .lastUpdated = result.fetchedAt});
        // Selection and mood are brought in line by hand, after the result is in place. states()
        // compares the mood straight after this call.
        vm->reconcileSelection();
        vm->updateMood();
    }
};

// One popover on screen (offscreen), in its own environment.
struct Shot {
    // The view works on the scene's view model and clock, so the Scene must outlive the Shot. The
    // tests declare the Scene first, and locals are destroyed in reverse order.
    Shot(Scene &scene, ColorScheme scheme, PopoverView::Options options = {})
        : environment(new ViewEnvironment(nullptr)), view(*scene.vm, scene.clock, options)
    {
        environment->setColorScheme(scheme);
        // The overrides are attached while still at their defaults. A test changes them later
        // through `overrides` and then calls settle().
        environment->setDevDesignOverrides(&overrides);
        ViewEnvironment::install(&view, environment);
        view.show();
        settle();
    }
    // Call this again after changing the overrides or toggling a map: the view has no parent
    // layout here, so its size is set by hand. The flush comes first so that sizeHint() measures
    // the new content.
    void settle()
    {
        view.flush();
        view.resize(view.sizeHint());
    }
    // Declared before the view and so destroyed after it, since the environment goes on pointing
    // at these overrides.
    DevDesignOverrides overrides;
    ViewEnvironment *environment;
    PopoverView view;
};

// The popover's background and padding around a map card alone.
class MapCardBackdrop : public QWidget {
public:
    // The cast gives the null pointer the type BaseMap, which settles the constructor to call: a
    // card without a street map. The backdrop is the card's parent and deletes it.
    explicit MapCardBackdrop(ColorScheme scheme)
        : card(new ExpandableMapView(static_cast<BaseMap *>(nullptr), this))
    {
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(this, environment);
        show();
    }
    // Call after setInputs(), because the height comes from the card's size hint. The margin is 20
    // on each side: 280 + 40 makes the width of 320, and a card 218 high makes a backdrop 258
    // high.
    void fit()
    {
        card->setGeometry(20, 20, 280, card->sizeHint().height());
        resize(320, card->height() + 40);
    }
    ExpandableMapView *card;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read from the installed environment at each paint, so no copy of the scheme has to be
        // kept here.
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        QPainterPath all;
        all.addRect(QRectF(rect()));
        Painting::fillVerticalGradient(painter, all, Palette::backgroundTop().resolved(scheme),
                                       Palette::backgroundBottom().resolved(scheme));
    }
};

// The island's dark panel behind the embedded, transparent popover.
QImage onIslandPanel(PopoverView &view)
{
    // Two pixels to a point: a popover 384 wide gives an image 768 pixels wide. With the ratio set
    // on the image, the drawing below still works in points.
    const double ratio = 2;
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. Clearing it keeps the corners outside the rounded panel
    // transparent.
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before render() paints on the same image; a QImage
        // takes one active painter at a time.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Painting::continuousRoundedRect(QRectF(view.rect()), 24), Design::darkBgTop());
    }
    // DrawChildren alone leaves out the window background, which the default flags would paint
    // over the panel.
    view.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

// Each test function fills one sheet and writes it at the end. A failed QCOMPARE returns from the
// function at once, so a sheet whose pictures don't match their captions never reaches write().
class PopoverGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The same moment as the Scene's own clock, so code that reads DevClock and code that is
        // handed the fixture's clock agree on the time.
        DevClock::setOverride(makeLocalDateTime(QDate(2025, 1, 6), QTime(8, 15)));
        // Pinned so that the wording, and with it the width of the badge, stays the same between
        // runs.
        setPinnedPhraseIndex(0);
    }
    void cleanupTestCase()
    {
        // Both settings reach beyond this object, so they are undone once the last test has run.
        DevClock::setOverride(std::nullopt);
        setPinnedPhraseIndex(std::nullopt);
    }

    void states()
    {
        GallerySheet sheet(QStringLiteral("popover"), 2);
        const ColorScheme schemes[] = {ColorScheme::dark, ColorScheme::light};
        struct Traffic {
            QString caption;
            double minutes;
            double normal;
            TrafficMood mood;
        };
        // The rows lie at about 1.04, 1.24 and 1.76 times the normal time. The mood is the one the
        // engine must work out from those minutes; it is compared, not forced.
        const QList<Traffic> traffic{
            {QStringLiteral("clear"), 24, 23, TrafficMood::clear},
            {QStringLiteral("moderate"), 31, 25, TrafficMood::moderate},
            {QStringLiteral("heavy"), 44, 25, TrafficMood::heavy},
        };
        for (const Traffic &state : traffic) {
            for (const ColorScheme scheme : schemes) {
                // A fresh scene for each picture, so that no selection or open map carries over
                // from the one before.
                Scene scene;
                scene.showCommute(state.minutes, state.normal);
                QCOMPARE(scene.vm->mood(), state.mood);
                Shot shot(scene, scheme);
                QCOMPARE(shot.view.model().routeArea, PopoverModel::RouteArea::singleCard);
                sheet.add(state.caption + QStringLiteral(", ") + schemeName(scheme), &shot.view);
            }
        }
        for (const ColorScheme scheme : schemes) {
            Scene scene;
            // No showCommute() here: with no result in the model, loading takes over the header
            // instead of showing beside an older time.
            scene.vm->applyForcedState({.isLoading = true});
            Shot shot(scene, scheme);
            QCOMPARE(shot.view.model().status.kind, PopoverHeaderStatus::Kind::loading);
            sheet.add(QStringLiteral("loading, ") + schemeName(scheme), &shot.view);
        }
        for (const ColorScheme scheme : schemes) {
            Scene scene;
            // Three failures with no result given, so there are no routes to fall back on and the
            // header itself must report the error.
            scene.vm->applyForcedState(
                {.consecutiveFailures = 3, .lastErrorKind = QStringLiteral("offline")});
            Shot shot(scene, scheme);
            QCOMPARE(shot.view.model().status.kind, PopoverHeaderStatus::Kind::error);
            sheet.add(QStringLiteral("failure (offline, nothing kept), ") + schemeName(scheme), &shot.view);
        }
        for (const ColorScheme scheme : schemes) {
            Scene scene(false);
            Shot shot(scene, scheme);
            QCOMPARE(shot.view.model().status.kind, PopoverHeaderStatus::Kind::empty);
            sheet.add(QStringLiteral("not configured, ") + schemeName(scheme), &shot.view);
        }
        // An empty return from write() fails the test.
        QVERIFY(!sheet.write().isEmpty());
    }

    void variants()
    {
        GallerySheet sheet(QStringLiteral("popover-variants"), 2);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Scene scene;
            // Two alternates beside the main route make three. With the alternate delay at 6 the
            // popover must choose the list; with no alternates, states() expects the single card.
            scene.showCommute(38, 25, 2, 6);
            Shot shot(scene, scheme);
            QCOMPARE(shot.view.model().routeArea, PopoverModel::RouteArea::list);
            sheet.add(QStringLiteral("three routes apart: the list, ") + schemeName(scheme), &shot.view);
            // Index 1 is the second route, so the map opens under a row that is not the first.
            shot.view.toggleMap(scene.vm->currentResult()->routes.at(1));
            shot.settle();
            // Checked after settling, so the picture shows the map card at its full height of 200.
            QCOMPARE(shot.view.mapCard()->currentHeight(), 200.0);
            sheet.add(QStringLiteral("second route clicked: its map, ") + schemeName(scheme), &shot.view);
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            // The badge keeps the engine's phrase under a forced mood: heavy traffic, so the row
            // reads heavy throughout.
            Scene scene;
            scene.showCommute(45, 25);
            Shot shot(scene, scheme);
            // Both overrides are set after the popover is built; the settle() below brings them
            // and the opened map into its size together.
            shot.overrides.setFontScale(1.3);
            shot.overrides.setMoodOverride(TrafficMood::heavy);
            shot.view.toggleMap(scene.vm->currentResult()->routes.at(0));
            shot.settle();
            // The override is set on the view's side, so this reads the engine's own mood: 45
            // minutes against 25 is heavy without any forcing.
            QCOMPARE(scene.vm->mood(), TrafficMood::heavy);
            sheet.add(QStringLiteral("font scale 1.3, mood forced heavy in heavy traffic, map open, ") +
                          schemeName(scheme),
                      &shot.view);
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            // Mapbox traffic: the card grows by the credit strip under the map.
            Scene scene;
            scene.showCommute(29, 25);
            MapCardBackdrop backdrop(scheme);
            // No popover here: the scene supplies the routes and the two ends, and the inputs are
            // filled by hand so that the credit can be switched on directly.
            ExpandableMapInputs inputs;
            inputs.routes = scene.vm->currentResult()->routes;
            inputs.originCoordinate = scene.vm->originCoordinate();
            inputs.destinationCoordinate = scene.vm->destinationCoordinate();
            inputs.isExpanded = true;
            inputs.showsMapboxAttribution = true;
            backdrop.card->setInputs(inputs);
            backdrop.fit();
            // 200 for the map, as in the popover above, and 18 for the strip.
            QCOMPARE(backdrop.card->height(), 218);
            sheet.add(QStringLiteral("map card with Mapbox traffic, ") + schemeName(scheme), &backdrop);
        }
        {
            // The card over the street map the program draws, muted under the routes.
            test::FixtureBaseMap baseMap;
            // One street map serves both schemes. It is declared outside the loop because each
            // popover is given a pointer to it and must be gone first.
            for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                Scene scene;
                scene.showCommute(38, 25, 2, 6);
                Shot shot(scene, scheme, {.baseMap = &baseMap.map});
                shot.view.toggleMap(scene.vm->currentResult()->routes.at(0));
                shot.settle();
                // Loaded once the map is open and the view has its final size.
                baseMap.load(&shot.view);
                sheet.add(QStringLiteral("map open on the street map, ") + schemeName(scheme), &shot.view);
            }
        }
        {
            Scene scene;
            scene.showCommute(31, 25, 1, 3);
            Shot shot(scene, ColorScheme::dark, PopoverView::Options{true, false});
            shot.view.toggleMap(scene.vm->currentResult()->routes.at(0));
            shot.settle();
            QCOMPARE(shot.view.width(), 384);
            // Added as an image rather than as the widget: without a background of its own the
            // popover needs the panel painted behind it first.
            sheet.add(QStringLiteral("in the notch island (384 wide, no background), map open"),
                      onIslandPanel(shot.view));
        }
        QVERIFY(!sheet.write().isEmpty());
    }

    // The largest font scale the developer pane offers, on the states with the most text.
    void largeText()
    {
        GallerySheet sheet(QStringLiteral("popover-large-text"), 2);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Scene scene;
            scene.showCommute(31, 25);
            Shot shot(scene, scheme);
            // Set before the map opens, so that the settle() below measures the enlarged text and
            // the map in one go.
            shot.overrides.setFontScale(2.0);
            shot.view.toggleMap(scene.vm->currentResult()->routes.at(0));
            shot.settle();
            sheet.add(QStringLiteral("font scale 2.0, one route, map open, ") + schemeName(scheme),
                      &shot.view);
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Scene scene;
            scene.showCommute(44, 25, 2, 6);
            Shot shot(scene, scheme);
            shot.overrides.setFontScale(2.0);
            shot.settle();
            // The larger type must not change the layout chosen: three routes still make a list.
            QCOMPARE(shot.view.model().routeArea, PopoverModel::RouteArea::list);
            sheet.add(QStringLiteral("font scale 2.0, three routes apart, ") + schemeName(scheme),
                      &shot.view);
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Scene scene;
            scene.showCommute(31, 25);
            scene.vm->applyForcedState(
                {.consecutiveFailures = 3, .lastErrorKind = QStringLiteral("offline")});
            Shot shot(scene, scheme);
            shot.overrides.setFontScale(2.0);
            shot.settle();
            sheet.add(QStringLiteral("font scale 2.0, failing with a kept result, ") + schemeName(scheme),
                      &shot.view);
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Scene scene;
            // 95 minutes is 1 h 35 min, so the time needs hours as well as minutes and takes more
            // room.
            scene.showCommute(95, 25);
            Shot shot(scene, scheme);
            shot.overrides.setFontScale(2.0);
            shot.settle();
            sheet.add(QStringLiteral("font scale 2.0, over an hour, ") + schemeName(scheme), &shot.view);
        }
        {
            // The island's width; the island itself hands its popover no overrides.
            Scene scene;
            scene.showCommute(31, 25, 1, 3);
            scene.vm->applyForcedState(
                {.consecutiveFailures = 3, .lastErrorKind = QStringLiteral("offline")});
            Shot shot(scene, ColorScheme::dark, PopoverView::Options{true, false});
            shot.overrides.setFontScale(2.0);
            shot.settle();
            // The width stays at 384 even at twice the type size, so longer text has to find its
            // room in height.
            QCOMPARE(shot.view.width(), 384);
            sheet.add(QStringLiteral("font scale 2.0 at the island's width (384), failing"),
                      onIslandPanel(shot.view));
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(PopoverGalleryTest)

#include "tst_popovergallery.moc"
