// The base map under the route maps, against a local tile server: which server and style is asked
// with and without an access key, the identifying User-Agent, tiles kept across a key change, no
// base map for an empty template, failures and going offline, the key kept out of files and logs,
// and pixel probes of the muted tiles and their credit.

#include "logging/DiagnosticsService.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/BundleInfo.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/FixtureTiles.h"
#include "support/LocalHttpServer.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "TrafficMapFixture.h"
#include "ui/maps/BaseMap.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QBuffer>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tolvane;
using namespace std::chrono_literals;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;

Q_DECLARE_METATYPE(tolvane::ColorScheme)

namespace {

// Long enough for the scrub to take it by its value; shaped like no pattern it knows.
const QString kKey = QStringLiteral("tk-base-map-test-key-7f3a9c");
const QString kOtherKey = QStringLiteral("tk-base-map-other-key-2b8d41");
const QString kContact = QStringLiteral("maps@tolvane.example");
constexpr QSize kMapSize(400, 250);

BundleInfo bundleWithContact()
{
    return BundleInfo(QVariantMap{{BundleInfo::kShortVersionKey, QStringLiteral("1.2.3")},
                                  {BundleInfo::kContactAddressKey, kContact}});
}

RouteMapContent commute()
{
    const QList<Coordinate> line = MockTrafficProvider::samplePolyline();
    RouteMapContent content;
    content.routes = {Route::make(QStringLiteral("GA-400 S"), 3120, 2100, 28900, line)};
    content.originCoordinate = line.first();
    content.destinationCoordinate = line.last();
    content.primaryMood = TrafficMood::heavy;
    return content;
}

// Everything one base-map run needs: a tile server, settings with or without a key, the cache in
// a folder of its own over a session that identifies itself with the contact.
struct Fixture {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(8, 0), Qt::UTC)};
    LocalHttpServer server;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<SettingsStore> settings;
    HttpClient http;
    std::unique_ptr<TileCache> cache;
    // As start-up makes the program's one and hands it to the views.
    BaseMap baseMap;
    TileServers servers;

    Fixture()
    {
        server.start();
        test::serveFixtureTiles(server);
        settings = std::make_unique<SettingsStore>(defaults, clock);
        http.setUserAgent(HttpClient::userAgentFor(bundleWithContact()));
        cache = std::make_unique<TileCache>(http, dir.filePath(QStringLiteral("tiles")), clock);
        servers.mapbox = server.url(QStringLiteral("/mapbox"));
        servers.openStreetMap = server.url(QStringLiteral("/osm"));
    }

    void follow() { baseMap.follow(*settings, defaults, *cache, servers); }

    // A route map over this fixture's base map, as the views make it.
    std::unique_ptr<RouteMapView> map(ColorScheme scheme)
    {
        auto view = std::make_unique<RouteMapView>(false, &baseMap);
        auto *environment = new ViewEnvironment;
        environment->setColorScheme(scheme);
        ViewEnvironment::install(view.get(), environment);
        view->resize(kMapSize);
        view->setContent(commute());
        return view;
    }

    bool settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (cache->runningCount() + cache->waitingCount() > 0) {
            if (timer.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        return true;
    }

    // Draws the map once to ask for the tiles in view, waits for them, and draws it again.
    QImage drawSettled(RouteMapView &view, double ratio = 1)
    {
        renderWidget(&view, ratio);
        settle();
        return renderWidget(&view, ratio);
    }
};

// A view point that no line and no marker covers, well inside the map.
QPoint openGround(const RouteMapView &view)
{
    const MapViewport viewport = view.canvas()->viewport();
    for (int y = 20; y < kMapSize.height() - 30; y += 7) {
        for (int x = 20; x < kMapSize.width() - 20; x += 7) {
            bool clear = true;
            for (const MapOverlay &overlay : view.canvas()->overlays()) {
                for (const Coordinate &point : overlay.points)
                    clear = clear && QLineF(viewport.toView(point), QPointF(x, y)).length() > 30;
            }
            if (clear)
                return {x, y};
        }
    }
    return {};
}

double saturation(const QColor &color)
{
    return color.toHsv().hsvSaturationF();
}

} // namespace

class BaseMapTest : public QObject {
    Q_OBJECT
private slots:
    void userAgentCarriesTheContact()
    {
        QCOMPARE(HttpClient::userAgentFor(bundleWithContact()),
                 QByteArray("Tolvane/1.2.3 (maps@tolvane.example)"));
        // Nothing of the setting can break the header or its comment.
        const BundleInfo odd(QVariantMap{{BundleInfo::kShortVersionKey, QStringLiteral("1.2.3")},
                                         {BundleInfo::kContactAddressKey, QStringLiteral(" a)b\r\nX: y ")}});
        QCOMPARE(HttpClient::userAgentFor(odd), QByteArray("Tolvane/1.2.3 (abX: y)"));
        const BundleInfo none(QVariantMap{{BundleInfo::kShortVersionKey, QStringLiteral("1.2.3")}});
        QCOMPARE(HttpClient::userAgentFor(none), QByteArray("Tolvane/1.2.3"));
        QVERIFY(HttpClient::userAgent().startsWith("Tolvane/"));
    }

    // With a key: the Mapbox style of the scheme, with the key, at the pixel ratio. Without: the
    // OpenStreetMap tiles. A server of the user's own never sees the key.
    void requestsGoWhereTheSettingsSay_data()
    {
        QTest::addColumn<QString>("urlTemplate"); // null: not set
        QTest::addColumn<QString>("key");         // null: no key
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("pathPattern");
        QTest::addColumn<bool>("carriesKey");
        const QString mapbox = QStringLiteral(R"(^/mapbox/styles/v1/mapbox/%1/tiles/256/\d+/\d+/\d+%2$)");
        QTest::newRow("no key") << QString() << QString() << ColorScheme::light << 1.0
                                << QStringLiteral(R"(^/osm/\d+/\d+/\d+\.png$)") << false;
        QTest::newRow("no key, dark, ratio 2") << QString() << QString() << ColorScheme::dark << 2.0
                                               << QStringLiteral(R"(^/osm/\d+/\d+/\d+\.png$)") << false;
        QTest::newRow("key, light") << QString() << kKey << ColorScheme::light << 1.0
                                    << mapbox.arg(QStringLiteral("light-v11"), QString()) << true;
        QTest::newRow("key, dark") << QString() << kKey << ColorScheme::dark << 1.0
                                   << mapbox.arg(QStringLiteral("dark-v11"), QString()) << true;
        QTest::newRow("key, dark, ratio 2")
            << QString() << kKey << ColorScheme::dark << 2.0
            << mapbox.arg(QStringLiteral("dark-v11"), QStringLiteral("@2x")) << true;
        QTest::newRow("own server, key")
            << QStringLiteral("/own/{z}/{x}/{y}.png") << kKey << ColorScheme::dark << 2.0
            << QStringLiteral(R"(^/own/\d+/\d+/\d+\.png$)") << false;
    }

    void requestsGoWhereTheSettingsSay()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, key);
        QFETCH(ColorScheme, scheme);
        QFETCH(double, ratio);
        QFETCH(QString, pathPattern);
        QFETCH(bool, carriesKey);
        Fixture f;
        if (!urlTemplate.isNull())
            f.defaults.set(QString::fromLatin1(kMapTileUrlTemplateKey),
                           f.server.url().toString().chopped(1) + urlTemplate);
        if (!key.isNull())
            f.settings->setMapboxKey(key, QStringLiteral("byok"));
        f.follow();
        QVERIFY(f.baseMap.source());
        auto view = f.map(scheme);
        const QImage image = f.drawSettled(*view, ratio);
        QVERIFY(f.server.requestCount() > 0);
        const QRegularExpression expected(pathPattern);
        for (const LocalHttpServer::Request &request : f.server.requests()) {
            QVERIFY2(expected.match(request.path).hasMatch(), qPrintable(request.path));
            QCOMPARE(request.query.queryItemValue(QStringLiteral("access_token")),
                     carriesKey ? key : QString());
            QCOMPARE(request.header("User-Agent"), QByteArray("Tolvane/1.2.3 (maps@tolvane.example)"));
        }
        // At most the tiles in view: a 400 x 250 map touches at most 3 x 3 of them.
        QVERIFY(f.server.requestCount() <= 9);
        // Drawn under the route.
        const QPoint ground = openGround(*view);
        QVERIFY(!ground.isNull());
        const QRgb plain = Palette::mapGround().resolved(scheme).rgba();
        QVERIFY(image.pixel(ground * ratio) != plain ||
                image.pixel((ground + QPoint(3, 3)) * ratio) != plain);
    }

    // The traffic-map window shows its base map before any route has come, with a key (Mapbox's
    // style of the scheme) and without (OpenStreetMap), centred on the commute's two ends.
    void trafficMapShowsTheBaseMapBeforeARoute_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("pathStart");
        QTest::newRow("Mapbox key") << QString(kKey) << QStringLiteral("/mapbox/styles/v1/mapbox/dark-v11/");
        QTest::newRow("no key") << QString() << QStringLiteral("/osm/");
    }
    void trafficMapShowsTheBaseMapBeforeARoute()
    {
        QFETCH(QString, key);
        QFETCH(QString, pathStart);
        Fixture f;
        if (!key.isEmpty())
            f.settings->setMapboxKey(key, QStringLiteral("byok"));
        f.follow();
        test::TrafficMapFixture engine;
        QVERIFY(!engine.vm->currentResult());
        QWidget host;
        auto *environment = new ViewEnvironment;
        environment->setColorScheme(ColorScheme::dark);
        ViewEnvironment::install(&host, environment);
        auto *window = new DetachedMapView(*engine.vm, engine.clock, &f.baseMap, &host);
        host.resize(600, 450);
        window->resize(600, 450);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        window->flush();
        QVERIFY(window->routeMap()->isVisibleTo(window));
        renderWidget(window, 1);
        QVERIFY(f.settle());
        const QImage image = renderWidget(window, 1);
        QVERIFY(f.server.requestCount() > 0);
        for (const LocalHttpServer::Request &request : f.server.requests())
            QVERIFY2(request.path.startsWith(pathStart), qPrintable(request.path));
        // Both ends in view, and tiles drawn in a corner the panels leave free.
        const MapViewport viewport = window->routeMap()->canvas()->viewport();
        const QRectF view(QPointF(0, 0), viewport.size);
        QVERIFY(view.contains(viewport.toView(engine.vm->originCoordinate())));
        QVERIFY(view.contains(viewport.toView(engine.vm->destinationCoordinate())));
        int tiled = 0;
        for (int x = 10; x < 200; x += 10)
            tiled += image.pixel(x, 440) != Palette::mapGround().dark.rgba();
        QVERIFY(tiled > 10);
    }

    // A new key keeps the tiles fetched with the old one while they are fresh; once stale they are
    // drawn while they are asked again, with the new key.
    void freshTilesOutliveAKeyChange()
    {
        Fixture f;
        f.settings->setMapboxKey(kKey, QStringLiteral("byok"));
        f.follow();
        auto view = f.map(ColorScheme::light);
        const QImage first = f.drawSettled(*view);
        const int fetched = f.server.requestCount();
        QVERIFY(fetched > 0);

        f.settings->setMapboxKey(kOtherKey, QStringLiteral("byok"));
        QCOMPARE(view->canvas()->tileSource(), f.baseMap.source());
        const QImage again = f.drawSettled(*view);
        QCOMPARE(f.server.requestCount(), fetched);
        QCOMPARE(again, first);

        f.clock.advance(std::chrono::hours(25));
        const QImage stale = renderWidget(view.get(), 1);
        QCOMPARE(stale, first);
        QVERIFY(f.settle());
        QCOMPARE(f.server.requestCount(), 2 * fetched);
        for (qsizetype i = fetched; i < f.server.requests().size(); ++i)
            QCOMPARE(f.server.requests().at(i).query.queryItemValue(QStringLiteral("access_token")),
                     kOtherKey);
    }

    void anEmptyTemplateMeansNoBaseMap_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("not a tile address") << QStringLiteral("https://tiles.example.org/map.png");
    }

    void anEmptyTemplateMeansNoBaseMap()
    {
        QFETCH(QString, urlTemplate);
        Fixture f;
        f.defaults.set(QString::fromLatin1(kMapTileUrlTemplateKey), urlTemplate);
        f.settings->setMapboxKey(kKey, QStringLiteral("byok"));
        f.follow();
        QVERIFY(!f.baseMap.source());
        auto view = f.map(ColorScheme::dark);
        const QImage image = f.drawSettled(*view);
        QCOMPARE(f.server.requestCount(), 0);
        // The plain ground, without a credit in the corner.
        const QColor ground = Palette::mapGround().dark;
        QCOMPARE(image.pixel(openGround(*view)), ground.rgba());
        QCOMPARE(image.pixel(kMapSize.width() - 10, kMapSize.height() - 6), ground.rgba());
    }

    // Tiles that fail leave the plain ground, show nothing else and are not asked again before the
    // cache's pause; the tiles that came are drawn the whole time, also once stale and offline.
    void failedTilesLeaveThePlainGround()
    {
        Fixture f;
        // Every tile of an odd column fails: the server is unwell.
        f.server.setFallback([](const LocalHttpServer::Request &request) {
            const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
            const int column = parts.value(parts.size() - 2).toInt();
            LocalHttpServer::Response response;
            if (column % 2 == 1) {
                response.status = 503;
                return response;
            }
            response.body = test::fixtureTilePng(0, column, 0);
            response.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}};
            return response;
        });
        f.follow();
        auto view = f.map(ColorScheme::light);
        const QImage first = f.drawSettled(*view);
        const int asked = f.server.requestCount();
        QVERIFY(asked > 0);

        const QColor ground = Palette::mapGround().light;
        const MapViewport viewport = view->canvas()->viewport();
        const int count = 1 << std::clamp(int(std::lround(viewport.zoom)), 0, TileSource::kMaxZoom);
        const auto check = [&](const QImage &image) {
            int plainInFailed = 0, tiledInFetched = 0, otherInFailed = 0;
            for (int y = 10; y < kMapSize.height() - 20; y += 9) {
                for (int x = 5; x < kMapSize.width() - 5; x += 9) {
                    bool nearLine = false;
                    for (const MapOverlay &overlay : view->canvas()->overlays()) {
                        for (const Coordinate &point : overlay.points)
                            nearLine =
                                nearLine || QLineF(viewport.toView(point), QPointF(x, y)).length() < 30;
                    }
                    const double worldX = viewport.toWorld(QPointF(x, y)).x() * count;
                    // Skip the seams, where smoothing mixes neighbours.
                    if (nearLine || std::abs(worldX - std::round(worldX)) * viewport.scale() / count < 3)
                        continue;
                    const bool failedColumn = int(std::floor(worldX)) % 2 == 1;
                    const bool plain = image.pixel(x, y) == ground.rgba();
                    plainInFailed += failedColumn && plain;
                    otherInFailed += failedColumn && !plain;
                    tiledInFetched += !failedColumn && !plain;
                }
            }
            return std::tuple{plainInFailed, otherInFailed, tiledInFetched};
        };
        const auto [plainInFailed, otherInFailed, tiledInFetched] = check(first);
        QVERIFY(plainInFailed > 10);
        QCOMPARE(otherInFailed, 0);
        QVERIFY(tiledInFetched > 10);

        // Drawn again and again: the failed tiles wait out the cache's pause, then are asked again;
        // the fresh ones are not.
        const qsizetype failed = std::count_if(f.server.requests().cbegin(), f.server.requests().cend(),
                                               [](const LocalHttpServer::Request &request) {
                                                   const QStringList parts =
                                                       request.path.split(u'/', Qt::SkipEmptyParts);
                                                   return parts.value(parts.size() - 2).toInt() % 2 == 1;
                                               });
        QVERIFY(failed > 0);
        for (int i = 0; i < 5; ++i)
            f.drawSettled(*view);
        f.clock.advance(4min);
        f.drawSettled(*view);
        QCOMPARE(f.server.requestCount(), asked);
        f.clock.advance(2min);
        f.drawSettled(*view);
        QCOMPARE(f.server.requestCount(), asked + failed);

        // Offline past the tiles' lifetime: what is on disk is still drawn, unchanged, and nothing
        // else shows.
        f.server.stop();
        f.clock.advance(2h);
        QCOMPARE(f.drawSettled(*view), first);
        QCOMPARE(f.drawSettled(*view), first);
    }

    // The key goes to the tile server in the request and nowhere else: not into a cache file's
    // name or contents, not into a log line or breadcrumb, also when a line quotes the address.
    void theKeyStaysOutOfFilesAndLogs()
    {
        DiagnosticsRecorder recorder;
        Fixture f;
        f.settings->setMapboxKey(kKey, QStringLiteral("byok"));
        f.follow();
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            auto view = f.map(scheme);
            f.drawSettled(*view, 2);
        }
        QVERIFY(f.server.requestCount() > 0);
        QVERIFY(f.server.requests().first().rawQuery.contains(kKey.toLatin1()));

        const QUrl keyed = f.baseMap.source()->requestUrl(f.baseMap.source()->url(3, 1, 2));
        QVERIFY(keyed.toString().contains(kKey));
        DiagnosticsService::shared().log(QStringLiteral("tile ") + keyed.toString(), LogLevel::error,
                                         LogCategory::network);

        int files = 0;
        QDirIterator it(f.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!path.contains(kKey), qPrintable(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(kKey.toLatin1()), qPrintable(path));
            ++files;
        }
        QVERIFY(files > 1);
        QVERIFY(!recorder.lines().isEmpty());
        for (const QString &line : recorder.lines())
            QVERIFY2(!line.contains(kKey), qPrintable(line));
        for (const DiagnosticsRecorder::Breadcrumb &crumb : recorder.breadcrumbs) {
            QVERIFY(!crumb.message.contains(kKey));
            for (const QVariant &value : crumb.data)
                QVERIFY(!value.toString().contains(kKey));
        }
    }

    // OpenStreetMap's tiles come muted: the fixture's pixels with most colour taken out, lighter in
    // the light scheme and dark in the dark one, the route above them, the credit in the corner.
    void osmTilesAreDrawnMutedWithTheirCredit_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void osmTilesAreDrawnMutedWithTheirCredit()
    {
        QFETCH(ColorScheme, scheme);
        Fixture f;
        // One strong colour everywhere, so every probe knows what lies under it.
        // A light, strong colour, like the main roads of a street map.
        const QColor strong(250, 200, 120);
        f.server.setFallback([strong](const LocalHttpServer::Request &) {
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(strong);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            tile.save(&buffer, "PNG");
            LocalHttpServer::Response response;
            response.body = bytes;
            response.headers = {{"Content-Type", "image/png"}};
            return response;
        });
        f.follow();
        QCOMPARE(f.baseMap.source()->kind(), TileSource::Kind::openStreetMap);
        auto view = f.map(scheme);
        const QImage image = f.drawSettled(*view);

        QImage sample(1, 1, QImage::Format_RGB32);
        sample.fill(strong);
        const QColor muted = Painting::mutedMapTile(sample, scheme).pixelColor(0, 0);
        const QColor drawn = image.pixelColor(openGround(*view));
        QVERIFY2(std::abs(drawn.red() - muted.red()) <= 2 && std::abs(drawn.green() - muted.green()) <= 2 &&
                     std::abs(drawn.blue() - muted.blue()) <= 2,
                 qPrintable(drawn.name() + QStringLiteral(" vs ") + muted.name()));
        QVERIFY(saturation(drawn) < saturation(strong) / 2);
        if (scheme == ColorScheme::dark)
            QVERIFY(drawn.lightnessF() < 0.35);
        else
            QVERIFY(drawn.lightnessF() > 0.6);

        // The route stays on top in its own colour.
        const MapViewport viewport = view->canvas()->viewport();
        const QList<Coordinate> line = commute().routes.first().polylineCoordinates;
        const QPointF middle = (viewport.toView(line[5]) + viewport.toView(line[6])) / 2;
        const QColor route = image.pixelColor(middle.toPoint());
        QVERIFY2(saturation(route) > 0.3, qPrintable(route.name()));

        // The credit: a pill in the bottom-right corner, on it text that stands out from the pill;
        // nothing of the kind in the bottom-left corner.
        const QColor pill = image.pixelColor(kMapSize.width() - 2, kMapSize.height() - 2);
        QVERIFY(std::abs(pill.lightnessF() - drawn.lightnessF()) > 0.02);
        int text = 0;
        for (int y = kMapSize.height() - 14; y < kMapSize.height(); ++y) {
            for (int x = kMapSize.width() - 150; x < kMapSize.width(); ++x)
                text += std::abs(image.pixelColor(x, y).lightnessF() - pill.lightnessF()) > 0.15;
        }
        QVERIFY2(text > 30, qPrintable(QString::number(text)));
        QCOMPARE(image.pixel(2, kMapSize.height() - 2), drawn.rgba());
        QCOMPARE(view->canvas()->tileSource()->attribution(),
                 QStringLiteral("\u00a9 OpenStreetMap contributors"));
    }
};

QTEST_MAIN(BaseMapTest)
#include "tst_basemap.moc"
