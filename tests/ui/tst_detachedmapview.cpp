// The traffic-map window's wiring: the shared route selection, recentring, the directions button,
// keyboard use, the waiting state and the offscreen render.

#include "TrafficMapFixture.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(tolvane::MapsApp)

using namespace tolvane;

namespace {

struct Window {
    test::TrafficMapFixture engine;
    std::unique_ptr<DetachedMapView> view;
    QList<QUrl> opened;

    explicit Window(QSize size = QSize(600, 450))
    {
        view = std::make_unique<DetachedMapView>(*engine.vm, engine.clock, nullptr);
        auto *environment = new ViewEnvironment;
        environment->setColorScheme(ColorScheme::dark);
        ViewEnvironment::install(view.get(), environment);
        view->setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        view->resize(size);
        view->show();
    }

    void showSample()
    {
        engine.showSampleCommute();
        view->flush();
    }

    // The sample commute turned a quarter round its start: an east-west drive.
    void showTurnedSample()
    {
        engine.showSampleCommute();
        RouteResult result = *engine.vm->currentResult();
        const Coordinate pivot = result.routes.first().polylineCoordinates.first();
        const auto turn = [&pivot](const Coordinate &point) {
            return Coordinate{pivot.latitude + (point.longitude - pivot.longitude),
                              pivot.longitude - (point.latitude - pivot.latitude)};
        };
        for (Route &route : result.routes) {
            for (Coordinate &point : route.polylineCoordinates)
                point = turn(point);
        }
        for (TrafficIncident &incident : result.incidents)
            incident.location = turn(incident.location);
        engine.vm->applyForcedState({.currentResult = result});
        engine.settings->setHomeCoordinate(result.routes.first().polylineCoordinates.first());
        engine.settings->setWorkCoordinate(result.routes.first().polylineCoordinates.last());
        view->flush();
    }

    int selectedPill() const
    {
        const QList<RoutePill *> pills = view->card()->pills();
        for (qsizetype i = 0; i < pills.size(); ++i) {
            if (pills[i]->model().isSelected)
                return int(i);
        }
        return -1;
    }
};

} // namespace

class DetachedMapViewTest : public QObject {
    Q_OBJECT
private slots:
    // A pill writes the engine's selection; a selection written elsewhere (the popover) shows in the
    // card, the pills and the map.
    void selectionIsTheEngines()
    {
        Window window;
        window.showSample();
        QCOMPARE(window.view->card()->pills().size(), 3);
        QCOMPARE(window.selectedPill(), 0);

        QTest::mouseClick(window.view->card()->pills()[1], Qt::LeftButton);
        QCOMPARE(window.engine.vm->selectedRouteID(), std::optional(window.engine.routes()[1].id));
        window.view->flush();
        QCOMPARE(window.selectedPill(), 1);
        QCOMPARE(window.view->cardModel().body->routeName, window.engine.routes()[1].name);
        QVERIFY(!window.view->cardModel().body->moodPhrase);

        // As the popover does it.
        window.engine.vm->applyForcedState({.selectedRouteID = window.engine.routes()[2].id});
        window.view->flush();
        QCOMPARE(window.selectedPill(), 2);
        QCOMPARE(window.view->cardModel().body->routeName, window.engine.routes()[2].name);
        // The map draws the chosen route as the primary one.
        RouteMapContent expected;
        expected.routes = window.engine.routes();
        expected.selectedRouteID = window.engine.routes()[2].id;
        expected.originCoordinate = window.engine.vm->originCoordinate();
        expected.destinationCoordinate = window.engine.vm->destinationCoordinate();
        expected.incidents = window.engine.vm->currentResult()->incidents;
        expected.primaryMood = window.view->shownRouteMood();
        expected.endsKnown = true;
        QCOMPARE(window.view->routeMap()->controller().lastRouteSignature(),
                 std::optional(expected.routeSignature()));

        // An id no route has: the first is shown.
        window.engine.vm->applyForcedState({.selectedRouteID = QStringLiteral("gone")});
        window.view->flush();
        QCOMPARE(window.selectedPill(), 0);
    }

    // Each press is a new trigger and fits the map to the route again, after the user panned.
    void recenterTwice()
    {
        Window window;
        window.showSample();
        MapCanvas *canvas = window.view->routeMap()->canvas();
        const MapViewport fitted = canvas->viewport();
        const QUuid first = window.view->recenterTrigger();
        for (int press = 0; press < 2; ++press) {
            canvas->setViewport(fitted.center + QPointF(0.01, 0.01), fitted.zoom + 1);
            const QUuid before = window.view->recenterTrigger();
            window.view->recenterButton()->click();
            QVERIFY(window.view->recenterTrigger() != before);
            QVERIFY(window.view->recenterTrigger() != first);
            QCOMPARE(window.view->routeMap()->controller().lastRecenterTrigger(),
                     std::optional(window.view->recenterTrigger()));
            QCOMPARE(canvas->viewport().zoom, fitted.zoom);
            QCOMPARE(canvas->viewport().center, fitted.center);
        }
    }

    // The route is fitted beside or below the floating card (and clear of the action cluster), never
    // under it, for a north-south and an east-west drive in windows of several shapes, when the
    // window opens and on recentring.
    void routeClearsThePanels_data()
    {
        QTest::addColumn<bool>("northSouth");
        QTest::addColumn<QSize>("size");
        for (const bool northSouth : {true, false}) {
            for (const QSize size : {QSize(600, 450), QSize(960, 420), QSize(420, 640), QSize(340, 720)})
                QTest::addRow("%s, %dx%d", northSouth ? "north-south" : "east-west", size.width(),
                              size.height())
                    << northSouth << size;
        }
    }

    void routeClearsThePanels()
    {
        QFETCH(bool, northSouth);
        QFETCH(QSize, size);
        Window window(size);
        if (northSouth)
            window.showSample();
        else
            window.showTurnedSample();
        MapCanvas *canvas = window.view->routeMap()->canvas();
        QCOMPARE(canvas->size(), size);
        const auto onMap = [&](const QWidget *panel) {
            return QRectF(canvas->mapFrom(window.view.get(), panel->geometry().topLeft()), panel->size());
        };
        const QRectF card = onMap(window.view->card());
        const QRectF cluster = onMap(window.view->actionCluster());
        const auto routeBounds = [&] {
            const MapViewport viewport = canvas->viewport();
            const QList<Coordinate> &line = window.engine.routes().first().polylineCoordinates;
            QRectF bounds(viewport.toView(line.first()), QSizeF());
            for (const Coordinate &point : line) {
                const QPointF at = viewport.toView(point);
                bounds.setLeft(std::min(bounds.left(), at.x()));
                bounds.setRight(std::max(bounds.right(), at.x()));
                bounds.setTop(std::min(bounds.top(), at.y()));
                bounds.setBottom(std::max(bounds.bottom(), at.y()));
            }
            return bounds;
        };
        // Not QRectF::intersects: a route may have no width or height.
        const auto clearOf = [](const QRectF &route, const QRectF &panel) {
            return route.right() < panel.left() || route.left() > panel.right() ||
                   route.bottom() < panel.top() || route.top() > panel.bottom();
        };
        const auto describe = [&card](const QRectF &route) {
            return QStringLiteral("route (%1, %2)-(%3, %4), card (%5, %6)-(%7, %8)")
                .arg(route.left())
                .arg(route.top())
                .arg(route.right())
                .arg(route.bottom())
                .arg(card.left())
                .arg(card.top())
                .arg(card.right())
                .arg(card.bottom())
                .toUtf8();
        };

        QRectF route = routeBounds();
        QVERIFY2(clearOf(route, card), describe(route).constData());
        QVERIFY2(clearOf(route, cluster), describe(route).constData());
        QVERIFY2(QRectF(canvas->rect()).contains(route), describe(route).constData());
        // Still drawn large: the route spans at least half the room beside or below the card.
        QVERIFY2(
            std::max(route.width() / (size.width() - card.right()), route.height() / size.height()) > 0.5 ||
                std::max(route.width() / size.width(), route.height() / (size.height() - card.bottom())) >
                    0.5,
            describe(route).constData());

        canvas->setViewport(canvas->viewport().center + QPointF(0.01, 0.01), canvas->viewport().zoom - 1);
        window.view->recenterButton()->click();
        route = routeBounds();
        QVERIFY2(clearOf(route, card), describe(route).constData());
        QVERIFY2(clearOf(route, cluster), describe(route).constData());
    }

    void directions_data()
    {
        QTest::addColumn<MapsApp>("app");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("help");
        QTest::newRow("google") << MapsApp::googleMaps << "https"
                                << "Get directions in Google Maps";
        QTest::newRow("apple") << MapsApp::appleMaps << "maps"
                               << "Get directions in Apple Maps";
    }
    void directions()
    {
        QFETCH(MapsApp, app);
        QFETCH(QString, scheme);
        QFETCH(QString, help);
        Window window;
        window.engine.settings->setPreferredMapsApp(app);
        // Without a route the button is there and does nothing.
        window.view->flush();
        QVERIFY(window.view->directionsButton()->isVisibleTo(window.view.get()));
        window.view->directionsButton()->click();
        QVERIFY(window.opened.isEmpty());

        window.showSample();
        QCOMPARE(window.view->directionsButton()->toolTip(), help);
        QCOMPARE(window.view->directionsButton()->accessibleName(), help);
        window.view->directionsButton()->click();
        QCOMPARE(window.opened.size(), 1);
        QCOMPARE(window.opened[0].scheme(), scheme);
    }

    // Tab reaches the pills, the two buttons and the map; Space and Return press them; the map
    // pans and zooms by keys.
    void keyboard()
    {
        Window window;
        window.showSample();
        QVERIFY(QTest::qWaitForWindowExposed(window.view.get()));
        QList<QWidget *> expected;
        for (RoutePill *pill : window.view->card()->pills())
            expected.append(pill);
        expected << window.view->recenterButton() << window.view->directionsButton()
                 << window.view->routeMap()->canvas();
        for (QWidget *widget : expected)
            QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());

        expected.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected[i]);
        }

        window.view->card()->pills()[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.view->card()->pills()[1], Qt::Key_Return);
        QCOMPARE(window.engine.vm->selectedRouteID(), std::optional(window.engine.routes()[1].id));

        const QUuid before = window.view->recenterTrigger();
        QTest::keyClick(window.view->recenterButton(), Qt::Key_Space);
        QVERIFY(window.view->recenterTrigger() != before);

        QTest::keyClick(window.view->directionsButton(), Qt::Key_Return);
        QCOMPARE(window.opened.size(), 1);

        MapCanvas *canvas = window.view->routeMap()->canvas();
        const double zoom = canvas->viewport().zoom;
        QTest::keyClick(canvas, Qt::Key_Plus);
        QVERIFY(canvas->viewport().zoom > zoom);
    }

    void hoverLightsTheCircle()
    {
        Window window;
        window.showSample();
        MapCircleButton *button = window.view->recenterButton();
        const QImage plain = renderWidget(button, 1);
        QEnterEvent enter(QPointF(14, 14), QPointF(14, 14), QPointF(14, 14));
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovering());
        const QImage lit = renderWidget(button, 1);
        // Inside the circle, away from the symbol: 10 % of the primary colour only while hovering.
        QCOMPARE(qAlpha(plain.pixel(14, 3)), 0);
        QVERIFY(qAlpha(lit.pixel(14, 3)) > 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!button->isHovering());
    }

    void waitingForData()
    {
        Window window;
        window.view->flush();
        // The base map shows before the route, the waiting note over it.
        QVERIFY(window.view->routeMap()->isVisibleTo(window.view.get()));
        QVERIFY(window.view->placeholder()->isVisibleTo(window.view.get()));
        QCOMPARE(window.view->placeholder()->accessibleName(),
                 QStringLiteral("Waiting for route data\u2026"));
        QVERIFY(!window.view->incidentBadge()->isVisibleTo(window.view.get()));
        QVERIFY(window.view->recenterButton()->isVisibleTo(window.view.get()));
        QVERIFY(window.view->directionsButton()->isVisibleTo(window.view.get()));
        QVERIFY(!window.view->cardModel().body);
        QVERIFY(window.view->card()->pills().isEmpty());
        // Said once, in the middle: the card is not there to say it again.
        QVERIFY(!window.view->card()->isVisibleTo(window.view.get()));

        // One ground while waiting and once the route came: the map's plain ground (no base map
        // here), in the bottom corners, away from the panels, the placeholder and the route.
        const QImage waiting = renderWidget(window.view.get(), 1);
        window.showSample();
        const QImage routed = renderWidget(window.view.get(), 1);
        for (const QPoint corner : {QPoint(3, 446), QPoint(596, 446)}) {
            QCOMPARE(waiting.pixel(corner), Palette::mapGround().dark.rgba());
            QCOMPARE(routed.pixel(corner), Palette::mapGround().dark.rgba());
        }
        QVERIFY(window.view->routeMap()->isVisibleTo(window.view.get()));
        QVERIFY(!window.view->placeholder()->isVisibleTo(window.view.get()));
        QVERIFY(window.view->card()->isVisibleTo(window.view.get()));
        QVERIFY(window.view->incidentBadge()->isVisibleTo(window.view.get()));
        QCOMPARE(window.view->incidentBadge()->accessibleName(), QStringLiteral("3 incidents on this route"));
    }

    // Without addresses the window says what is missing and its button opens Settings; once both
    // are known it waits for the route again.
    void withoutAddressesOffersSettings()
    {
        Window window;
        int openedSettings = 0;
        ViewEnvironment::of(window.view.get())->setOpenPreferencesWindow([&] { ++openedSettings; });
        window.engine.settings->setWorkCoordinate(std::nullopt);
        window.view->flush();
        QCOMPARE(window.view->placeholder()->accessibleName(),
                 QStringLiteral("Set your home and work addresses to see the route."));
        QPushButton *settings = window.view->settingsButton();
        QVERIFY(settings->isVisibleTo(window.view.get()));
        QCOMPARE(settings->text(), QStringLiteral("Open Settings\u2026"));
        QVERIFY(window.view->rect().contains(settings->geometry()));
        // Below the placeholder's panel, not over its edge.
        QVERIFY(window.view->placeholderPanel().bottom() < settings->geometry().top());
        QTest::mouseClick(settings, Qt::LeftButton);
        QCOMPARE(openedSettings, 1);

        window.engine.settings->setWorkCoordinate(MockTrafficProvider::samplePolyline().last());
        window.view->flush();
        QVERIFY(!settings->isVisibleTo(window.view.get()));
        QCOMPARE(window.view->placeholder()->accessibleName(), QStringLiteral("Waiting for route data\u2026"));
    }

    // The export builds the view while it renders offscreen and draws its own map beneath: nothing
    // but the panels is painted.
    void offscreenRenderLeavesTheMapClear()
    {
        test::TrafficMapFixture engine;
        engine.showSampleCommute();
        DetachedMapView view(*engine.vm, engine.clock, nullptr);
        auto *capture = new ViewEnvironment;
        capture->setRenderingOffscreen(true);
        ViewEnvironment::install(&view, capture);
        view.resize(600, 450);
        view.flush();
        const QImage image = renderWidget(&view, 1);
        QVERIFY(!view.routeMap()->isVisibleTo(&view));
        QVERIFY(!view.placeholder()->isVisibleTo(&view));
        QCOMPARE(qAlpha(image.pixel(300, 400)), 0);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        // The card's surface is there, opaque.
        QCOMPARE(qAlpha(image.pixel(60, 60)), 255);

        DetachedMapView live(*engine.vm, engine.clock, nullptr);
        live.resize(600, 450);
        QCOMPARE(qAlpha(renderWidget(&live, 1).pixel(300, 400)), 255);
    }

    // The minute timeline ages the last-update line without any change of the engine.
    void footerAgesEveryMinute()
    {
        Window window;
        window.showSample();
        QCOMPARE(window.view->cardModel().body->footer->label, QStringLiteral("Updated 3m ago"));
        window.engine.clock.advance(std::chrono::seconds(60));
        QTRY_COMPARE(window.view->cardModel().body->footer->label, QStringLiteral("Updated 4m ago"));
    }
};

QTEST_MAIN(DetachedMapViewTest)
#include "tst_detachedmapview.moc"
