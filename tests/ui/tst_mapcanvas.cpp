// The map canvas: fitting (also before it has a size), markers giving way, the interactive
// controls, and the tile layer against a local tile server.

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;

namespace {

const Coordinate kSeattle{47.6062, -122.3321};

QByteArray pngTile(const QColor &color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

MapAnnotation balloon(const Coordinate &at, int priority)
{
    MapAnnotation annotation;
    annotation.coordinate = at;
    annotation.fill = AdaptiveColor::fixed(Palette::orange().dark);
    annotation.symbol = QStringLiteral("exclamationmark.triangle");
    annotation.title = QStringLiteral("HAZARD");
    annotation.subtitle = QStringLiteral("Debris");
    annotation.canShowCallout = true;
    annotation.displayPriority = priority;
    return annotation;
}

void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, QPointF from, QPointF to)
{
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(widget, QEvent::MouseMove, to, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void wheel(QWidget *widget, QPointF at, int delta)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void press(QWidget *widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

bool near(QPointF a, QPointF b, double tolerance = 0.01)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

class MapCanvasTest : public QObject {
    Q_OBJECT
private slots:
    void fitWaitsForASizeAndKeepsThePadding_data()
    {
        QTest::addColumn<QList<Coordinate>>("points");
        QTest::addColumn<double>("padding");
        QTest::newRow("wide route, 24") << QList<Coordinate>{{47.60, -122.40}, {47.62, -122.20}} << 24.0;
        QTest::newRow("tall route, 40") << QList<Coordinate>{{47.50, -122.33}, {47.70, -122.30}} << 40.0;
    }

    void fitWaitsForASizeAndKeepsThePadding()
    {
        QFETCH(QList<Coordinate>, points);
        QFETCH(double, padding);
        MapCanvas canvas;
        canvas.showWorldRect(*WebMercator::bounds(points), QMarginsF(padding, padding, padding, padding),
                             true);
        QVERIFY(canvas.hasPendingFit());
        canvas.resize(400, 250);
        QVERIFY(!canvas.hasPendingFit());

        const MapViewport viewport = canvas.viewport();
        const QRectF shown(viewport.toView(points[0]), viewport.toView(points[1]));
        const QRectF box = shown.normalized();
        QVERIFY(box.left() >= padding - 0.01 && box.right() <= 400 - padding + 0.01);
        QVERIFY(box.top() >= padding - 0.01 && box.bottom() <= 250 - padding + 0.01);
        // It fills the padded area in one direction and sits in its middle.
        QVERIFY(std::abs(box.width() - (400 - 2 * padding)) < 0.01 ||
                std::abs(box.height() - (250 - 2 * padding)) < 0.01);
        QVERIFY(near(box.center(), QPointF(200, 125)));
    }

    void markersGiveWayByPriority_data()
    {
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("two of equal priority: the first stays") << QList<int>{750, 750} << QList<int>{0};
        QTest::newRow("a required marker wins") << QList<int>{750, 1000} << QList<int>{1};
        QTest::newRow("required markers never give way") << QList<int>{1000, 1000, 750} << QList<int>{0, 1};
    }

    void markersGiveWayByPriority()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QList<int>, shown);
        MapCanvas canvas;
        canvas.resize(400, 250);
        canvas.setViewport(WebMercator::project(kSeattle), 12);
        QList<MapAnnotation> annotations;
        for (int i = 0; i < priorities.size(); ++i)
            annotations.append(balloon({kSeattle.latitude + 0.0001 * i, kSeattle.longitude}, priorities[i]));
        // One far away collides with nothing.
        annotations.append(balloon({kSeattle.latitude + 0.05, kSeattle.longitude}, 750));
        canvas.setAnnotations(annotations);
        shown.append(int(priorities.size()));
        QCOMPARE(canvas.visibleAnnotations(), shown);
    }

    void interactiveControls()
    {
        MapCanvas canvas;
        canvas.setInteractive(true);
        canvas.resize(400, 250);
        canvas.setViewport(WebMercator::project(kSeattle), 12);
        QCOMPARE(canvas.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(canvas.accessibleName(), QStringLiteral("Map"));

        // Dragging moves the map with the pointer.
        const QPointF grabbed = canvas.viewport().toWorld({100, 100});
        drag(&canvas, {100, 100}, {160, 130});
        QVERIFY(near(canvas.viewport().toView(grabbed), {160, 130}));

        // The wheel zooms about the pointer: half a level per notch.
        const QPointF underPointer = canvas.viewport().toWorld({300, 60});
        wheel(&canvas, {300, 60}, 120);
        QCOMPARE(canvas.viewport().zoom, 12.5);
        QVERIFY(near(canvas.viewport().toView(underPointer), {300, 60}));

        press(&canvas, Qt::Key_Plus);
        QCOMPARE(canvas.viewport().zoom, 13.5);
        press(&canvas, Qt::Key_Minus);
        press(&canvas, Qt::Key_Minus);
        QCOMPARE(canvas.viewport().zoom, 11.5);
        const QPointF middle = canvas.viewport().toWorld({200, 125});
        press(&canvas, Qt::Key_Right);
        QVERIFY(canvas.viewport().toView(middle).x() < 200 - 32);

        // A click on a marker opens its callout; a click elsewhere or Escape closes it.
        canvas.setAnnotations({balloon(kSeattle, 750)});
        const QPointF marker = canvas.annotationRect(0).center();
        send(&canvas, QEvent::MouseButtonPress, marker, Qt::LeftButton);
        send(&canvas, QEvent::MouseButtonRelease, marker, Qt::NoButton);
        QCOMPARE(canvas.selectedAnnotation(), std::optional<int>(0));
        press(&canvas, Qt::Key_Escape);
        QCOMPARE(canvas.selectedAnnotation(), std::optional<int>());
        send(&canvas, QEvent::MouseButtonPress, marker, Qt::LeftButton);
        send(&canvas, QEvent::MouseButtonRelease, marker, Qt::NoButton);
        send(&canvas, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
        send(&canvas, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
        QCOMPARE(canvas.selectedAnnotation(), std::optional<int>());
    }

    void aPreviewTakesNoInput()
    {
        MapCanvas canvas;
        canvas.resize(400, 250);
        canvas.setViewport(WebMercator::project(kSeattle), 12);
        canvas.setAnnotations({balloon(kSeattle, 750)});
        const MapViewport before = canvas.viewport();
        QCOMPARE(canvas.focusPolicy(), Qt::NoFocus);
        drag(&canvas, {100, 100}, {160, 130});
        wheel(&canvas, {300, 60}, 120);
        press(&canvas, Qt::Key_Plus);
        const QPointF marker = canvas.annotationRect(0).center();
        send(&canvas, QEvent::MouseButtonPress, marker, Qt::LeftButton);
        send(&canvas, QEvent::MouseButtonRelease, marker, Qt::NoButton);
        QCOMPARE(canvas.viewport(), before);
        QCOMPARE(canvas.selectedAnnotation(), std::optional<int>());
    }

    // The route map applies its rebuilds to the canvas and leaves the user's viewport alone between them.
    void routeMapKeepsThePannedViewportUntilARecenter()
    {
        RouteMapView view(true, std::nullopt, nullptr);
        view.resize(400, 250);
        RouteMapContent content;
        content.routes = {Route::make(QStringLiteral("Main"), 600, 500, 5000,
                                      {{47.60, -122.33}, {47.62, -122.32}, {47.64, -122.31}})};
        content.originCoordinate = content.routes[0].polylineCoordinates.first();
        content.destinationCoordinate = content.routes[0].polylineCoordinates.last();
        content.incidents = {TrafficIncident{QStringLiteral("Crash"),
                                             IncidentSeverity::severe,
                                             {47.62, -122.32},
                                             IncidentType::accident,
                                             false,
                                             {},
                                             {}}};
        content.isInteractive = true;
        view.setContent(content);
        renderWidget(&view, 1); // lays the canvas out: the fit waited for its size
        MapCanvas *canvas = view.canvas();
        QVERIFY(!canvas->hasPendingFit());
        QCOMPARE(canvas->overlays().size(), 1);
        QCOMPARE(canvas->annotations().size(), 3); // the incident, then both pins
        QCOMPARE(canvas->annotations()[0].style, MapAnnotation::Style::balloon);
        const MapViewport fitted = canvas->viewport();

        drag(canvas, {100, 100}, {180, 60});
        const MapViewport panned = canvas->viewport();
        QVERIFY(!(panned == fitted));
        content.routes[0].travelTime = 900; // not drawn: nothing is rebuilt
        view.setContent(content);
        QCOMPARE(canvas->viewport(), panned);
        content.routes[0].name = QStringLiteral("Main road"); // rebuilt, viewport kept
        view.setContent(content);
        QCOMPARE(canvas->viewport(), panned);

        content.recenterTrigger = QUuid::createUuid();
        view.setContent(content);
        QVERIFY(near(canvas->viewport().center, fitted.center, 1e-9));
        QCOMPARE(canvas->viewport().zoom, fitted.zoom);
    }

    // Four tiles in view, one failing: the first draw asks, the second shows what came, a failed
    // tile leaves the plain background, and nothing is asked again while fresh; a new session
    // draws straight from the disk.
    void tilesAreFetchedOnceAndDrawnFromTheCache()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        const QByteArray blue = pngTile(QColor(0, 0, 255));
        server.setFallback([blue](const LocalHttpServer::Request &request) {
            LocalHttpServer::Response response;
            if (request.path == QStringLiteral("/1/1/1.png")) {
                response.status = 500;
                return response;
            }
            response.body = blue;
            response.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=86400"}};
            return response;
        });
        const auto source = TileSource::make(server.url().toString() + QStringLiteral("{z}/{x}/{y}.png"),
                                             QStringLiteral("Test tiles"));
        QVERIFY(source);
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        const QColor background = Palette::backgroundBottom().light;

        // The maps stay while their tiles come: a map that goes takes its waiting requests along.
        std::vector<std::unique_ptr<MapCanvas>> maps;
        auto draw = [&](TileCache &cache) {
            MapCanvas &canvas = *maps.emplace_back(std::make_unique<MapCanvas>());
            auto *environment = new ViewEnvironment;
            environment->setColorScheme(ColorScheme::light);
            ViewEnvironment::install(&canvas, environment);
            canvas.setTileSource(source, &cache);
            canvas.resize(256, 256);
            canvas.setViewport({0.5, 0.5}, 1);
            return renderWidget(&canvas, 1);
        };
        // Drawn muted: still bluer than anything else on the map.
        const auto isBlue = [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; };
        {
            TileCache cache(http, folder.path(), clock);
            const QImage first = draw(cache);
            QCOMPARE(first.pixel(64, 64), background.rgba());
            QVERIFY(server.waitForRequests(4));
            while (cache.runningCount() + cache.waitingCount() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCOMPARE(server.requestCount(), 4);
            QVERIFY(server.requests().first().header("User-Agent").startsWith("Tolvane/"));

            const QImage second = draw(cache);
            QVERIFY(isBlue(second.pixel(64, 64)));
            QVERIFY(isBlue(second.pixel(192, 64)));
            QVERIFY(isBlue(second.pixel(64, 192)));
            QCOMPARE(second.pixel(180, 180), background.rgba());
            QCOMPARE(server.requestCount(), 4);
        }
        TileCache reopened(http, folder.path(), clock);
        const QImage fromDisk = draw(reopened);
        QVERIFY(isBlue(fromDisk.pixel(64, 64)));
        // Only the failed tile is asked again, in the new session.
        QVERIFY(server.waitForRequests(5));
        QCOMPARE(server.requests().last().path, QStringLiteral("/1/1/1.png"));
    }
};

QTEST_MAIN(MapCanvasTest)
#include "tst_mapcanvas.moc"
