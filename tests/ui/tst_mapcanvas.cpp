// The map canvas: fitting (also before it has a size), markers giving way, the interactive
// controls, and the tile layer against a local tile server.

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <QWheelEvent>

#include <zlib.h>

#include <map>
#include <memory>
#include <vector>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;

namespace {

const Coordinate kSeattle{47.6062, -122.3321};

// A plain tile of 256 x 256 pixels in one colour, so one sampled pixel is enough to tell whether
// the tile was drawn.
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

// A PNG of `side` x `side` black pixels, 1-bit grey or opaque 8-bit RGBA, made row by row without ever
// holding the picture: a few kilobytes that decode to as much memory as the side asks for.
QByteArray uniformPng(int side, bool rgba)
{
    // A PNG chunk is the data length, a four-letter type, the data and a checksum, with both
    // numbers in big-endian order. The length counts the data alone while the checksum also covers
    // the type, so an empty IEND still takes 12 bytes.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian(quint32(data.size()), out.data());
        const QByteArray body = type + data;
        out += body;
        QByteArray crc(4, Qt::Uninitialized);
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                     crc.data());
        return out + crc;
    };
    // The header holds the width in bytes 0 to 3, the height in 4 to 7, then the bit depth and the
    // colour type. The three bytes left at zero select deflate, the standard filters and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(side), header.data());
    qToBigEndian(quint32(side), header.data() + 4);
    // Depth 8 with colour type 6 is RGBA; depth 1 with colour type 0 is grey, eight pixels to a
    // byte.
    header[8] = char(rgba ? 8 : 1);
    header[9] = char(rgba ? 6 : 0);
    // Each row starts with a filter byte, zero for no filter. A grey row of 30000 pixels takes 1 +
    // 3750 bytes and an RGBA row of 5000 takes 1 + 20000. Adding 7 before dividing rounds a partly
    // used last byte up.
    QByteArray row(1 + (rgba ? qsizetype(side) * 4 : (qsizetype(side) + 7) / 8), '\0');
    // Index 0 is the filter byte and the first pixel fills 1 to 4, so the alpha values sit at 4,
    // 8, 12 and so on. For grey the condition fails at once and the row stays zero.
    for (qsizetype alpha = 4; rgba && alpha < row.size(); alpha += 4)
        row[alpha] = '\xff';
    // Zeroed allocator fields make zlib use its own default memory functions, so the stream must
    // be cleared before deflateInit.
    z_stream stream{};
    deflateInit(&stream, 9);
    QByteArray compressed;
    char out[64 * 1024];
    // The same row is fed once for each line of the picture, so memory holds one row, the output
    // buffer and the compressed bytes, whatever the side.
    for (int y = 0; y < side; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        // Only the last row finishes the stream. Finishing earlier would end the data before all
        // the rows the header promises.
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer may mean that more is pending, so deflate is called
        // again until it leaves room. By then it has taken the whole row, and the next one may
        // replace it.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
           chunk("IEND", {});
}

// Markers differ only in place and priority, so a test of which one gives way depends on nothing
// else.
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

// The event is delivered before this returns, so callers can check the widget on the next line.
// The buttons argument is the state after the event: a release therefore passes none, although the
// event itself still names the left button. A move names no button of its own.
void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The pointer travels in two steps, so the widget has to carry the movement on from one move to
// the next. From (100, 100) to (160, 130) it passes (130, 115).
void drag(QWidget *widget, QPointF from, QPointF to)
{
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(widget, QEvent::MouseMove, to, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The delta is an angle in eighths of a degree, 120 for one notch of a usual wheel. The pixel
// delta stays empty, as with a plain mouse.
void wheel(QWidget *widget, QPointF at, int delta)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The event goes straight to the widget, so it arrives without focus or an active window. It
// carries no text, so the widget has to go by the key code.
void press(QWidget *widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The tolerance applies to each axis separately and has the unit of the points: the default suits
// view pixels, while world coordinates need a far smaller one.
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
        // The two routes make different sides the limit. With 24 of padding 352 x 202 is left and
        // this route fills the width; the tall one, with 40, fills the height of 320 x 170.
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
        // The fit has to be held back here and settled by the resize alone: no event loop runs
        // between the two checks.
        QVERIFY(canvas.hasPendingFit());
        canvas.resize(400, 250);
        QVERIFY(!canvas.hasPendingFit());

        const MapViewport viewport = canvas.viewport();
        // The first point is the south-western one and view y grows downwards, so this rectangle
        // has a negative height until it is normalized.
        const QRectF shown(viewport.toView(points[0]), viewport.toView(points[1]));
        const QRectF box = shown.normalized();
        // The hundredth of a pixel only absorbs rounding in the projection.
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
        // The expected values are indexes into the priorities, in ascending order; the distant
        // marker is added to them in the test.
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
        // The markers are 0.0001 degrees apart, less than a pixel at zoom 12, so they cover each
        // other and priority has to decide.
        QList<MapAnnotation> annotations;
        for (int i = 0; i < priorities.size(); ++i)
            annotations.append(balloon({kSeattle.latitude + 0.0001 * i, kSeattle.longitude}, priorities[i]));
        // One far away collides with nothing.
        annotations.append(balloon({kSeattle.latitude + 0.05, kSeattle.longitude}, 750));
        canvas.setAnnotations(annotations);
        // The distant marker comes last, so its index is the number of priorities: two markers of
        // 750 give 0 and 2.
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
        // The world point under the pointer was noted before the drag. If the map follows exactly,
        // the same point is found where the pointer let go, 60 to the right and 30 down.
        drag(&canvas, {100, 100}, {160, 130});
        QVERIFY(near(canvas.viewport().toView(grabbed), {160, 130}));

        // The wheel zooms about the pointer: half a level per notch.
        const QPointF underPointer = canvas.viewport().toWorld({300, 60});
        wheel(&canvas, {300, 60}, 120);
        // One notch takes zoom 12 to 12.5; the following key steps are whole levels, up to 13.5
        // and down twice to 11.5.
        QCOMPARE(canvas.viewport().zoom, 12.5);
        QVERIFY(near(canvas.viewport().toView(underPointer), {300, 60}));

        press(&canvas, Qt::Key_Plus);
        QCOMPARE(canvas.viewport().zoom, 13.5);
        press(&canvas, Qt::Key_Minus);
        press(&canvas, Qt::Key_Minus);
        QCOMPARE(canvas.viewport().zoom, 11.5);
        const QPointF middle = canvas.viewport().toWorld({200, 125});
        press(&canvas, Qt::Key_Right);
        // The view moves right, so what was in the middle at x = 200 slides left, and by more than
        // 32 pixels.
        QVERIFY(canvas.viewport().toView(middle).x() < 200 - 32);

        // A click on a marker opens its callout; a click elsewhere or Escape closes it.
        canvas.setAnnotations({balloon(kSeattle, 750)});
        // The click point is taken from the canvas's own rectangle for the marker, so it stays
        // right after the zooming and panning above.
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
        // A canvas that is never made interactive is a preview, so setInteractive is left out on
        // purpose here.
        MapCanvas canvas;
        canvas.resize(400, 250);
        canvas.setViewport(WebMercator::project(kSeattle), 12);
        canvas.setAnnotations({balloon(kSeattle, 750)});
        const MapViewport before = canvas.viewport();
        QCOMPARE(canvas.focusPolicy(), Qt::NoFocus);
        // These events bypass focus handling, so the missing focus policy alone would not stop
        // them: the canvas itself has to ignore them.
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
        // One content object is changed and handed over again and again, so each setContent below
        // differs from the one before in just the field named above it.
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
        // Kept for the end, where a recenter has to bring back exactly this view.
        const MapViewport fitted = canvas->viewport();

        drag(canvas, {100, 100}, {180, 60});
        const MapViewport panned = canvas->viewport();
        // Makes sure the drag really moved the map; otherwise the checks for a kept viewport would
        // prove nothing.
        QVERIFY(!(panned == fitted));
        content.routes[0].travelTime = 900; // not drawn: nothing is rebuilt
        view.setContent(content);
        QCOMPARE(canvas->viewport(), panned);
        content.routes[0].name = QStringLiteral("Main road"); // rebuilt, viewport kept
        view.setContent(content);
        QCOMPARE(canvas->viewport(), panned);

        // Only the change of the trigger matters, and a fresh UUID differs from whatever was there
        // before.
        content.recenterTrigger = QUuid::createUuid();
        view.setContent(content);
        // World coordinates run from 0 to 1 across the whole map, so the default tolerance of 0.01
        // would accept even the panned centre. At zoom 12, 1e-9 is about a thousandth of a pixel.
        QVERIFY(near(canvas->viewport().center, fitted.center, 1e-9));
        QCOMPARE(canvas->viewport().zoom, fitted.zoom);
    }

    // Four tiles in view, one failing: the first draw asks, the second shows what came, a failed
    // tile leaves the plain background, and nothing is asked again while fresh; a new session
    // draws from the disk once it read it, after its first paint.
    void tilesAreFetchedOnceAndDrawnFromTheCache()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        const QByteArray blue = pngTile(QColor(0, 0, 255));
        server.setFallback([blue](const LocalHttpServer::Request &request) {
            LocalHttpServer::Response response;
            // Column 1, row 1 at zoom 1 is the lower right tile. It gets an error without a body,
            // while the other three are blue and fresh for a day.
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
        // The test never advances this clock, so no tile grows old between the draws.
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
            // The centre of the world at zoom 1 is the corner where all four tiles meet. In a view
            // of 256 x 256 each fills one quarter, so (64, 64), (192, 64), (64, 192) and (180,
            // 180) each sample a different tile.
            canvas.setViewport({0.5, 0.5}, 1);
            return renderWidget(&canvas, 1);
        };
        // Drawn muted: still bluer than anything else on the map.
        const auto isBlue = [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; };
        {
            TileCache cache(http, folder.path(), clock);
            const QImage first = draw(cache);
            // The first paint comes before any answer, so it must show the ground instead of
            // waiting for the network.
            QCOMPARE(first.pixel(64, 64), background.rgba());
            QVERIFY(server.waitForRequests(4));
            // Answers are handled by this thread's event loop, so it has to be kept running until
            // nothing is under way or queued.
            while (cache.runningCount() + cache.waitingCount() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCOMPARE(server.requestCount(), 4);
            QVERIFY(server.requests().first().header("User-Agent").startsWith("Tolvane/"));

            // Another map over the same cache reads the disk after its first paint.
            draw(cache);
            QCoreApplication::processEvents();
            // This renders the same canvas again, not a new one, because the tiles read after its
            // first paint are due in the next.
            const QImage second = renderWidget(maps.back().get(), 1);
            QVERIFY(isBlue(second.pixel(64, 64)));
            QVERIFY(isBlue(second.pixel(192, 64)));
            QVERIFY(isBlue(second.pixel(64, 192)));
            // This point lies in the failed tile.
            QCOMPARE(second.pixel(180, 180), background.rgba());
            // The count stays at four, so the second map asked for nothing, not even the tile that
            // failed.
            QCOMPARE(server.requestCount(), 4);
        }
        // A new cache over the same folder starts without anything in memory, so whatever it draws
        // without a request comes from the disk.
        TileCache reopened(http, folder.path(), clock);
        // A new session reads the disk after its first paint, never during one.
        QCOMPARE(draw(reopened).pixel(64, 64), background.rgba());
        QCoreApplication::processEvents();
        const QImage fromDisk = renderWidget(maps.back().get(), 1);
        QVERIFY(isBlue(fromDisk.pixel(64, 64)));
        // Only the failed tile is asked again, in the new session.
        QVERIFY(server.waitForRequests(5));
        QCOMPARE(server.requests().last().path, QStringLiteral("/1/1/1.png"));
    }

    // A tile file whose header promises a picture larger than any tile is refused from that header:
    // never decoded (the process's memory does not grow by the picture), drawn as the plain ground
    // like an unreadable tile, logged once for its server, and left alone by later paints, also when
    // it is read from the disk. A tile of a size that tiles have is drawn.
    void oversizedTilesAreRefusedFromTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("drawn");
        // Decoded, this would take 5000 x 5000 x 4 bytes, about 95 MiB. The grey one takes about
        // 107 MiB even at one bit per pixel.
        QTest::newRow("5000 x 5000 RGBA") << uniformPng(5000, true) << 1.0 << false;
        QTest::newRow("30000 x 30000 grey") << uniformPng(30000, false) << 2.0 << false;
        // The limit depends on the display scale: the same 1024 file is refused here and drawn at
        // 2x in the last row.
        QTest::newRow("1024 x 1024 at 1x") << uniformPng(1024, true) << 1.0 << false;
        QTest::newRow("512 x 512 at 1x") << uniformPng(512, true) << 1.0 << true;
        QTest::newRow("1024 x 1024 at 2x") << uniformPng(1024, true) << 2.0 << true;
    }

    void oversizedTilesAreRefusedFromTheirHeader()
    {
        QFETCH(QByteArray, file);
        QFETCH(double, ratio);
        QFETCH(bool, drawn);
        // The files themselves are small, so a large growth in memory points to decoding and not
        // to the download.
        QVERIFY(file.size() < 2 * 1024 * 1024);
        LocalHttpServer server;
        QVERIFY(server.start());
        const QByteArray blue = pngTile(QColor(0, 0, 255));
        server.setFallback([&](const LocalHttpServer::Request &request) {
            LocalHttpServer::Response response;
            // Only the upper left tile is the file under test; the three blue ones show that its
            // neighbours are still drawn.
            response.body = request.path.startsWith(QStringLiteral("/1/0/0")) ? file : blue;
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
        const auto isBlue = [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; };
        // One recorder spans both sessions, so a refusal logged again in the second would be
        // counted.
        DiagnosticsRecorder recorder;

        // The peak is measured, not the current use, so a picture that is decoded and freed again
        // still shows.
        const std::optional<qint64> before = test::restartPeakMemory();
        qint64 longestPaint = 0;
        for (int session = 0; session < 2; ++session) {
            // The second session finds every tile on the disk.
            TileCache cache(http, folder.path(), clock);
            MapCanvas canvas;
            auto *environment = new ViewEnvironment;
            environment->setColorScheme(ColorScheme::light);
            ViewEnvironment::install(&canvas, environment);
            canvas.setTileSource(source, &cache);
            canvas.resize(256, 256);
            canvas.setViewport({0.5, 0.5}, 1);
            QImage image;
            // The first paint asks for the tiles and the later ones find them there. Painting on
            // after that shows whether a refused tile is left alone.
            for (int paint = 0; paint < 4; ++paint) {
                QElapsedTimer timer;
                timer.start();
                image = renderWidget(&canvas, ratio);
                longestPaint = std::max(longestPaint, timer.elapsed());
                // This runs the event loop until the requests are done and fails on a timeout; the
                // call after it delivers what is still queued for the next paint.
                QTRY_COMPARE(cache.runningCount() + cache.waitingCount(), 0);
                QCoreApplication::processEvents();
            }
            // The rendered image is in device pixels, so view points are scaled: at 2x (64, 64)
            // becomes (128, 128).
            const QPoint inBomb = QPoint(64, 64) * ratio;
            QVERIFY(isBlue(image.pixel(QPoint(192, 64) * ratio)));
            // The test picture is opaque black, so once drawn it is neither the ground nor blue.
            if (drawn)
                QVERIFY(image.pixel(inBomb) != background.rgba() && !isBlue(image.pixel(inBomb)));
            else
                QCOMPARE(image.pixel(inBomb), background.rgba());
        }
        const std::optional<qint64> peak = test::procStatusBytes();
        // Without both readings the growth could not be judged, so a missing one fails the test.
        QVERIFY(before && peak);
        qInfo("longest paint %lld ms, peak memory grew by %lld KiB", longestPaint, (*peak - *before) / 1024);
        // The limit of 32 MiB lies far below either huge picture. A tile that is drawn has to be
        // decoded, so it is not held to it.
        if (!drawn)
            QVERIFY2(*peak - *before < 32LL * 1024 * 1024, qPrintable(QString::number(*peak - *before)));
        // Four requests in all: the second session asks for nothing, the refused tile included.
        QCOMPARE(server.requestCount(), 4);
        // One line for eight paints in two sessions.
        QCOMPARE(recorder.linesStartingWith(QStringLiteral("map tile refused")).size(), drawn ? 0 : 1);
    }

    // Whatever a tile server's caching headers say (a lifetime past any date, a negative one, an
    // expiry that is no date), two minutes of repaints ask for each tile at most once a minute.
    void aTileIsAskedForAtMostOnceAMinute_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("mostPerTile");
        // The largest signed 64-bit number, which would overflow if it were turned into
        // milliseconds or added to the present time. The next row does not even fit into 64 bits.
        // Both must count as a long lifetime, hence one request.
        QTest::newRow("max-age past any date")
            << QByteArray("Cache-Control") << QByteArray("max-age=9223372036854775807") << 1;
        QTest::newRow("max-age past any number")
            << QByteArray("Cache-Control") << QByteArray("max-age=99999999999999999999999") << 1;
        // Headers that give no usable lifetime fall back on the one-minute floor: over two minutes
        // that allows a request at 0 and another at 60 seconds.
        QTest::newRow("negative max-age") << QByteArray("Cache-Control") << QByteArray("max-age=-1") << 2;
        QTest::newRow("no-cache") << QByteArray("Cache-Control") << QByteArray("no-cache") << 2;
        QTest::newRow("Expires not a date") << QByteArray("Expires") << QByteArray("soon, maybe") << 2;
    }

    void aTileIsAskedForAtMostOnceAMinute()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(int, mostPerTile);
        LocalHttpServer server;
        QVERIFY(server.start());
        const QByteArray blue = pngTile(QColor(0, 0, 255));
        server.setFallback([&](const LocalHttpServer::Request &) {
            LocalHttpServer::Response response;
            response.body = blue;
            response.headers = {{"Content-Type", "image/png"}, {header, value}};
            return response;
        });
        const auto source = TileSource::make(server.url().toString() + QStringLiteral("{z}/{x}/{y}.png"),
                                             QStringLiteral("Test tiles"));
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, folder.path(), clock);
        MapCanvas canvas;
        canvas.setTileSource(source, &cache);
        canvas.resize(256, 256);
        canvas.setViewport({0.5, 0.5}, 1);
        // A repaint every five seconds for two minutes.
        for (int second = 0; second < 120; second += 5) {
            // The loop paints 24 times, at 0, 5 and so on up to 115 seconds.
            renderWidget(&canvas, 1);
            // The requests of this paint have to finish before the clock moves, so their answers
            // are stored at the time they were asked for.
            QTRY_COMPARE(cache.runningCount() + cache.waitingCount(), 0);
            QCoreApplication::processEvents();
            // Time passes only here, so two minutes cost no real waiting.
            clock.advance(std::chrono::seconds(5));
        }
        std::map<QString, int> perTile;
        for (const LocalHttpServer::Request &request : server.requests())
            ++perTile[request.path];
        qInfo("%lld requests for %zu tiles in two minutes", qint64(server.requestCount()), perTile.size());
        // All four tiles must have been asked for; with an empty map the loop below would pass
        // without checking anything.
        QCOMPARE(perTile.size(), size_t(4));
        for (const auto &[path, count] : perTile)
            QVERIFY2(count <= mostPerTile, qPrintable(path + u' ' + QString::number(count)));
    }
};

QTEST_MAIN(MapCanvasTest)
#include "tst_mapcanvas.moc"
