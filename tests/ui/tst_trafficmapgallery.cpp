// Review sheets of the traffic-map window at its default 600 x 450 with the mock provider's sample
// commute in both schemes (an alternative chosen, failing refreshes, no data yet), and its floating
// panels up close.

#include "FixtureBaseMap.h"
#include "support/GallerySheet.h"
#include "support/ScaledDesktopFont.h"
#include "TrafficMapFixture.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"

#include <QtTest>

using namespace tolvane;

namespace {

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The window is built on the fixture's view model and clock, so callers declare the fixture (and
// the base map, when one is passed) before the window: locals are destroyed in reverse order, and
// the window goes first.
std::unique_ptr<DetachedMapView> makeWindow(test::TrafficMapFixture &engine, ColorScheme scheme,
                                            BaseMap *baseMap = nullptr)
{
    auto view = std::make_unique<DetachedMapView>(*engine.vm, engine.clock, baseMap);
    // The scheme goes into the environment before the view is shown, so that the window is never
    // on show in another scheme.
    auto *environment = new ViewEnvironment;
    environment->setColorScheme(scheme);
    ViewEnvironment::install(view.get(), environment);
    // The crops in sheet() count on this width: the action cluster is cut out from the right edge
    // at 2 * 600 pixels.
    view->resize(600, 450);
    view->show();
    view->flush();
    return view;
}

} // namespace

// Draws pictures for people to compare. A run fails only when a sheet comes back empty from
// write(), not when a picture looks different.
class TrafficMapGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("traffic-map-window"), 2);
        GallerySheet panels(QStringLiteral("traffic-map-panels"), 2);
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            test::TrafficMapFixture engine;
            engine.showSampleCommute();
            auto window = makeWindow(engine, scheme);
            sheet.add(QStringLiteral("Sample commute, %1").arg(schemeName(scheme)), window.get(), 1);
            const QImage close = renderWidget(window.get(), 2);
            // The crop is in pixels of the double-size picture, hence the factor 2 on the card's
            // height. A card 100 high gives a strip of 76 + 200 + 40 = 316 pixels, so the crop
            // grows with the card's contents.
            panels.add(QStringLiteral("Card, %1").arg(schemeName(scheme)),
                       close.copy(QRect(0, 40, 660, 2 * 38 + 2 * window->card()->height() + 40)));
            // The same strip from the right: it starts at 1200 - 330 = 870 and ends at the
            // picture's edge.
            panels.add(QStringLiteral("Actions, %1").arg(schemeName(scheme)),
                       close.copy(QRect(2 * 600 - 330, 40, 330,
                                        2 * 38 + 2 * window->actionCluster()->height() + 40)));
        }
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            test::TrafficMapFixture engine;
            engine.showSampleCommute(1);
            // Index 0 is the first route, so the second alternative is index 2, and the sample
            // commute has to supply at least three routes.
            engine.vm->applyForcedState({.selectedRouteID = engine.routes()[2].id});
            auto window = makeWindow(engine, scheme);
            window->recenterButton()->setFocus(Qt::TabFocusReason);
            sheet.add(QStringLiteral("Second alternative chosen, one incident, %1").arg(schemeName(scheme)),
                      window.get(), 1);
        }
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            test::TrafficMapFixture engine;
            engine.showSampleCommute(0);
            // Three failures in a row is where the card's footer turns from a plain age to a
            // failing state; two would still show the age.
            engine.vm->applyForcedState({.direction = CommuteDirection::toHome,
                                         .consecutiveFailures = 3,
                                         .lastErrorKind = QStringLiteral("timeout")});
            // The clock moves on after the sample is in and before the window is built, so the
            // result on show is already some minutes old.
            engine.clock.advance(std::chrono::minutes(4));
            auto window = makeWindow(engine, scheme);
            sheet.add(QStringLiteral("Three failed refreshes, going home, %1").arg(schemeName(scheme)),
                      window.get(), 1);
            if (scheme == ColorScheme::light) {
                const QImage close = renderWidget(window.get(), 2);
                panels.add(QStringLiteral("Card failing, %1").arg(schemeName(scheme)),
                           close.copy(QRect(0, 40, 660, 2 * 38 + 2 * window->card()->height() + 40)));
            }
        }
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            test::TrafficMapFixture engine;
            auto window = makeWindow(engine, scheme);
            sheet.add(QStringLiteral("Waiting for data, %1").arg(schemeName(scheme)), window.get(), 1);
        }
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            test::TrafficMapFixture engine;
            engine.settings->setWorkCoordinate(std::nullopt);
            auto window = makeWindow(engine, scheme);
            sheet.add(QStringLiteral("No addresses yet, %1").arg(schemeName(scheme)), window.get(), 1);
        }
        // Twice the desktop's font: the window's controls and texts stay whole.
        {
            // Made before the two windows and declared outside their loop, so it is in place while
            // they are built and outlasts both. The block ends it before the street-map pictures.
            const test::ScaledDesktopFont large(2.0);
            for (const bool commute : {true, false}) {
                test::TrafficMapFixture engine;
                if (commute)
                    engine.showSampleCommute();
                auto window = makeWindow(engine, ColorScheme::light);
                sheet.add(QStringLiteral("%1, desktop font 2\u00d7, light")
                              .arg(commute ? QStringLiteral("Sample commute") : QStringLiteral("Waiting for data")),
                          window.get(), 1);
            }
        }
        // Over a street map: the base map the program draws, muted under the routes.
        {
            // One base map serves the four windows below. They get a plain pointer to it, so it
            // stands outside the loops and outlives them.
            test::FixtureBaseMap baseMap;
            for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                test::TrafficMapFixture engine;
                engine.showSampleCommute(1);
                auto window = makeWindow(engine, scheme, &baseMap.map);
                baseMap.load(window.get(), 1);
                sheet.add(QStringLiteral("On the street map, %1").arg(schemeName(scheme)), window.get(), 1);
            }
            for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                test::TrafficMapFixture engine;
                auto window = makeWindow(engine, scheme, &baseMap.map);
                baseMap.load(window.get(), 1);
                sheet.add(QStringLiteral("Waiting for data, street map set, %1").arg(schemeName(scheme)),
                          window.get(), 1);
            }
        }
        // Writing comes last, once the pictures are all added. QVERIFY returns on failure, so when
        // the first sheet fails the panels are not written.
        QVERIFY(!sheet.write().isEmpty());
        QVERIFY(!panels.write().isEmpty());
    }
};

// Real widgets need a QApplication, which this macro creates. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TrafficMapGalleryTest)
#include "tst_trafficmapgallery.moc"
