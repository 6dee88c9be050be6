// The map-tile disk cache: caching headers, freshness on virtual time, revalidation, the
// connection limit, failures and the size bound, against a local server.

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "platform/storage/UserDefaults.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrlQuery>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;
using tolvane::test::LocalHttpServerThread;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(tolvane::HttpHeaders)

namespace {

LocalHttpServer::Response tile(QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    LocalHttpServer::Response response;
    response.body = std::move(body);
    response.headers = std::move(headers);
    response.headers.append({QByteArray("Content-Type"), QByteArray("image/png")});
    return response;
}

// Waits for the cache to settle: every request answered and reported.
bool settle(TileCache &cache, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (cache.runningCount() > 0 || cache.waitingCount() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString tilePath(const QString &folder, const QUrl &url)
{
    return folder + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".tile");
}

// Holds the thread busy for a while at every few deliveries of data: the program is late to read,
// as it is while it draws or lays out, and the servers go on sending meanwhile.
class BusyBetweenReads : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Data reaches the thread as socket activations, or as calls queued by another thread.
        const bool delivery = event->type() == QEvent::SockAct || event->type() == QEvent::MetaCall;
        if (delivery && ++m_deliveries % 16 == 0) {
            ++m_holds;
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 40) {
            }
        }
        return false;
    }
    int holds() const { return m_holds; }

private:
    int m_deliveries = 0;
    int m_holds = 0;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TileCacheTest : public QObject {
    Q_OBJECT
private slots:
    void freshnessLifetime_data()
    {
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<std::optional<qint64>>("seconds");
        const std::optional<qint64> week = 7 * 24 * 3600;
        QTest::newRow("no caching headers: the default") << HttpHeaders{} << week;
        QTest::newRow("max-age") << HttpHeaders{{"Cache-Control", "public, max-age=3600"}}
                                 << std::optional<qint64>(3600);
        QTest::newRow("max-age less the age")
            << HttpHeaders{{"cache-control", "max-age=3600"}, {"Age", "600"}} << std::optional<qint64>(3000);
        QTest::newRow("max-age beats Expires")
            << HttpHeaders{{"Expires", "Mon, 06 Jan 2025 09:00:00 GMT"}, {"Cache-Control", "max-age=60"}}
            << std::optional<qint64>(60);
        QTest::newRow("no-cache") << HttpHeaders{{"Cache-Control", "no-cache, max-age=3600"}}
                                  << std::optional<qint64>(0);
        QTest::newRow("no-store") << HttpHeaders{{"Cache-Control", "max-age=3600, no-store"}}
                                  << std::optional<qint64>();
        QTest::newRow("Expires against Date") << HttpHeaders{{"Date", "Mon, 06 Jan 2025 07:00:00 GMT"},
                                                             {"Expires", "Mon, 06 Jan 2025 09:00:00 GMT"}}
                                              << std::optional<qint64>(7200);
        QTest::newRow("Expires against now")
            << HttpHeaders{{"Expires", "Mon, 06 Jan 2025 08:30:00 GMT"}} << std::optional<qint64>(1800);
        QTest::newRow("Expires in the past")
            << HttpHeaders{{"Expires", "Sun, 05 Jan 2025 08:00:00 GMT"}} << std::optional<qint64>(0);
        QTest::newRow("Expires not a date") << HttpHeaders{{"Expires", "0"}} << std::optional<qint64>(0);
        // A server's number or date is never taken past 30 days, nor turned into a date that cannot
        // be written; what cannot be read counts as stale.
        const std::optional<qint64> month = 30 * 24 * 3600;
        QTest::newRow("max-age not a number: stale")
            << HttpHeaders{{"Cache-Control", "max-age=soon"}} << std::optional<qint64>(0);
        QTest::newRow("max-age negative: stale")
            << HttpHeaders{{"Cache-Control", "max-age=-1"}} << std::optional<qint64>(0);
        QTest::newRow("max-age empty: stale")
            << HttpHeaders{{"Cache-Control", "max-age="}} << std::optional<qint64>(0);
        QTest::newRow("max-age the largest number")
            << HttpHeaders{{"Cache-Control", "max-age=9223372036854775807"}} << month;
        QTest::newRow("max-age past any number")
            << HttpHeaders{{"Cache-Control", "max-age=99999999999999999999999"}} << month;
        QTest::newRow("a long max-age") << HttpHeaders{{"Cache-Control", "max-age=31536000"}} << month;
        QTest::newRow("Expires far ahead")
            << HttpHeaders{{"Expires", "Fri, 31 Dec 9999 23:59:59 GMT"}} << month;
        QTest::newRow("Expires garbage")
            << HttpHeaders{{"Expires", "\xff\xfe never"}} << std::optional<qint64>(0);
    }

    void freshnessLifetime()
    {
        QFETCH(HttpHeaders, headers);
        QFETCH(std::optional<qint64>, seconds);
        const QDateTime now(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC);
        const auto lifetime = tileFreshnessLifetime(headers, now, std::chrono::seconds(7 * 24 * 3600));
        QCOMPARE(lifetime.has_value(), seconds.has_value());
        if (seconds)
            QCOMPARE(qint64(lifetime->count()), *seconds);
    }

    // The base map: the user's own server when "mapTileURLTemplate" is there (none when empty or
    // unusable), else Mapbox with the access key, else OpenStreetMap.
    void baseMapFromDefaults_data()
    {
        QTest::addColumn<QString>("urlTemplate"); // null: not set
        QTest::addColumn<QString>("key");         // null: no key in effect
        QTest::addColumn<QString>("tile");        // z 3, x 9 (wraps to 1), y 2; empty: no base map
        QTest::addColumn<QString>("attribution");
        const QString osm = QStringLiteral("\u00a9 OpenStreetMap contributors");
        const QString key = QStringLiteral("pk.test-key");
        QTest::newRow("not set, no key")
            << QString() << QString() << QStringLiteral("https://tile.openstreetmap.org/3/1/2.png") << osm;
        QTest::newRow("not set, key")
            << QString() << key
            << QStringLiteral("https://api.mapbox.com/styles/v1/mapbox/light-v11/tiles/256/3/1/2")
            << QStringLiteral("\u00a9 Mapbox \u00a9 OpenStreetMap contributors");
        QTest::newRow("not set, blank key")
            << QString() << QStringLiteral("  ") << QStringLiteral("https://tile.openstreetmap.org/3/1/2.png")
            << osm;
        QTest::newRow("empty: no base map") << QStringLiteral("") << key << QString() << QString();
        QTest::newRow("usual layout") << QStringLiteral(" https://tiles.example.org/{z}/{x}/{y}.png ") << key
                                      << QStringLiteral("https://tiles.example.org/3/1/2.png") << osm;
        QTest::newRow("query layout")
            << QStringLiteral("http://127.0.0.1:8080/t?z={z}&x={x}&y={y}") << QString()
            << QStringLiteral("http://127.0.0.1:8080/t?z=3&x=1&y=2") << osm;
        QTest::newRow("missing row") << QStringLiteral("https://tiles.example.org/{z}/{x}.png") << key
                                     << QString() << QString();
        QTest::newRow("a local file")
            << QStringLiteral("file:///tmp/{z}/{x}/{y}.png") << QString() << QString() << QString();
        QTest::newRow("no host") << QStringLiteral("https:///{z}/{x}/{y}.png") << QString() << QString()
                                 << QString();
        QTest::newRow("credentials")
            << QStringLiteral("http://me:secret@192.168.1.20/{z}/{x}/{y}.png") << QString() << QString()
            << QString();
    }

    void baseMapFromDefaults()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, key);
        QFETCH(QString, tile);
        QFETCH(QString, attribution);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
        if (!urlTemplate.isNull())
            defaults.set(QString::fromLatin1(kMapTileUrlTemplateKey), urlTemplate);
        const std::optional<QString> keyInEffect = key.isNull() ? std::nullopt : std::optional<QString>(key);
        const std::optional<TileSource> source = TileSource::baseMap(defaults, keyInEffect);
        QCOMPARE(source.has_value(), !tile.isEmpty());
        if (!source)
            return;
        const QUrl url = source->url(3, 9, 2);
        QCOMPARE(url.toString(), tile);
        QCOMPARE(source->attribution(), attribution);
        QVERIFY(!source->url(3, 0, 8).isValid());
        QVERIFY(!source->url(20, 0, 0).isValid());
        // Only Mapbox's tiles come toned already, in a style per scheme and at twice the pixels.
        const bool mapbox = source->kind() == TileSource::Kind::mapbox;
        QCOMPARE(source->drawsMuted(), !mapbox);
        const QString dark = source->url(3, 9, 2, TileAppearance::dark, 2).toString();
        QCOMPARE(dark, mapbox
                           ? QString(tile).replace(QStringLiteral("light-v11"), QStringLiteral("dark-v11")) +
                                 QStringLiteral("@2x")
                           : tile);
        // The key is in no address a tile is known by, and only in requests to Mapbox.
        QVERIFY(!url.toString().contains(QStringLiteral("test-key")));
        const QUrl request = source->requestUrl(url);
        QCOMPARE(QUrlQuery(request).queryItemValue(QStringLiteral("access_token")), mapbox ? key : QString());
        QCOMPARE(request.adjusted(QUrl::RemoveQuery), url.adjusted(QUrl::RemoveQuery));
        if (mapbox) {
            QCOMPARE(source->requestUrl(QUrl(QStringLiteral("https://tiles.example.org/3/1/2.png"))),
                     QUrl(QStringLiteral("https://tiles.example.org/3/1/2.png")));
            QCOMPARE(source->requestUrl(QUrl(QStringLiteral("http://api.mapbox.com/a"))),
                     QUrl(QStringLiteral("http://api.mapbox.com/a")));
        }
        if (urlTemplate.isNull())
            return;
        defaults.set(QString::fromLatin1(kMapTileAttributionKey), QStringLiteral("Tiles \u00a9 Example"));
        QCOMPARE(TileSource::baseMap(defaults, keyInEffect)->attribution(),
                 QStringLiteral("Tiles \u00a9 Example"));
    }

    // A tile fetched from an address with a key is known, stored and named by its address without.
    void aTileIsStoredUnderItsAddressWithoutTheKey()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setFallback([](const LocalHttpServer::Request &) { return tile("tile-bytes"); });
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, folder.path(), clock);
        const QUrl url = server.url(QStringLiteral("/1/0/0.png"));
        QUrl keyed = url;
        keyed.setQuery(QStringLiteral("access_token=secret-tile-key"));
        cache.request(url, keyed);
        QVERIFY(settle(cache));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().first().query.queryItemValue(QStringLiteral("access_token")),
                 QStringLiteral("secret-tile-key"));
        QCOMPARE(cache.cached(url)->data, QByteArray("tile-bytes"));
        QVERIFY(!cache.cached(keyed));
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(folder.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret-tile-key"));
        // Asked again with another key while fresh: nothing goes out.
        keyed.setQuery(QStringLiteral("access_token=another-key"));
        cache.request(url, keyed);
        QVERIFY(settle(cache));
        QCOMPARE(server.requestCount(), 1);
    }

    void freshTilesComeFromDiskAndStaleOnesAreRevalidated()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRouteSequence(QStringLiteral("/1/0/0.png"),
                                {tile("first-bytes", {{"Cache-Control", "max-age=3600"}, {"ETag", "\"v1\""}}),
                                 tile({}, {{"Cache-Control", "max-age=3600"}})});
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        const QUrl url = server.url(QStringLiteral("/1/0/0.png"));
        {
            TileCache cache(http, folder.path(), clock);
            QSignalSpy arrived(&cache, &TileCache::tileArrived);
            QVERIFY(!cache.cached(url));
            cache.request(url);
            cache.request(url); // already running: not asked twice
            QVERIFY(arrived.wait());
            QCOMPARE(arrived.first().at(1).toByteArray(), QByteArray("first-bytes"));
            QCOMPARE(server.requestCount(), 1);
            QVERIFY(server.requests().first().header("User-Agent").startsWith("Tolvane/"));
        }
        // Another session over the same folder: from disk, and no request while fresh.
        TileCache cache(http, folder.path(), clock);
        QSignalSpy arrived(&cache, &TileCache::tileArrived);
        const std::optional<TileCache::Tile> stored = cache.cached(url);
        QVERIFY(stored);
        QCOMPARE(stored->data, QByteArray("first-bytes"));
        QVERIFY(stored->isFresh);
        cache.request(url);
        QCOMPARE(cache.waitingCount() + cache.runningCount(), 0);
        clock.advance(59min);
        cache.request(url);
        QCOMPARE(cache.waitingCount() + cache.runningCount(), 0);

        // Stale: asked again with the validator; the server's 304 keeps the stored bytes.
        clock.advance(2min);
        QVERIFY(!cache.cached(url)->isFresh);
        server.setRoute(QStringLiteral("/1/0/0.png"), [] {
            LocalHttpServer::Response notModified;
            notModified.status = 304;
            notModified.headers = {{"Cache-Control", "max-age=3600"}};
            return notModified;
        }());
        cache.request(url);
        QVERIFY(arrived.wait());
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requests().last().header("If-None-Match"), QByteArray("\"v1\""));
        QCOMPARE(arrived.first().at(1).toByteArray(), QByteArray("first-bytes"));
        QVERIFY(cache.cached(url)->isFresh);
    }

    void atMostTwoRequestsRunAtOnce()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response stall;
        stall.stall = true;
        server.setFallback([stall](const LocalHttpServer::Request &) { return stall; });
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        auto cache = std::make_unique<TileCache>(http, folder.path(), clock);
        for (int x = 0; x < 5; ++x)
            cache->request(server.url(QStringLiteral("/3/%1/0.png").arg(x)));
        QVERIFY(server.waitForRequests(2));
        QVERIFY(!server.waitForRequests(3, 200));
        QCOMPARE(cache->runningCount(), 2);
        QCOMPARE(cache->waitingCount(), 3);
        // The map moved on: waiting requests for tiles out of view are dropped, but not those
        // another map sharing the cache still wants, until that map goes.
        int first = 0, second = 0;
        const QUrl three = server.url(QStringLiteral("/3/3/0.png"));
        const QUrl four = server.url(QStringLiteral("/3/4/0.png"));
        cache->retainOnly({three, four}, &first);
        cache->retainOnly({three}, &second);
        QCOMPARE(cache->waitingCount(), 2);
        cache->retainOnly({four}, &first);
        QCOMPARE(cache->waitingCount(), 2);
        cache->release(&second);
        QCOMPARE(cache->waitingCount(), 1);
        // Going away with requests in flight cancels them cleanly.
        cache.reset();
        QCoreApplication::processEvents();
    }

    // Tiles opened together come over two kept connections at most, however many there are: each
    // further tile on a connection already open pays no new connection.
    void tilesComeOverAtMostTwoKeptConnections()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setKeepAlive(true);
        server.setFallback([](const LocalHttpServer::Request &) { return tile("png"); });
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, folder.path(), clock);
        QSignalSpy arrived(&cache, &TileCache::tileArrived);
        for (int x = 0; x < 12; ++x)
            cache.request(server.url(QStringLiteral("/4/%1/0.png").arg(x)));
        QVERIFY(settle(cache));
        QCOMPARE(arrived.size(), 12);
        QCOMPARE(server.requestCount(), 12);
        QVERIFY2(server.connectionCount() >= 1 && server.connectionCount() <= 2,
                 qPrintable(QString::number(server.connectionCount())));
    }

    void failuresAreNotStoredAndRetriedOnlyLater()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response error = tile("oops");
        error.status = 500;
        LocalHttpServer::Response oversized = tile(QByteArray(4096, 'x'));
        LocalHttpServer::Response empty = tile({});
        server.setRoute(QStringLiteral("/error.png"), error);
        server.setRoute(QStringLiteral("/big.png"), oversized);
        server.setRoute(QStringLiteral("/empty.png"), empty);
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCacheLimits limits;
        limits.maxTileBytes = 1024;
        TileCache cache(http, folder.path(), clock, limits);
        QSignalSpy failed(&cache, &TileCache::tileFailed);
        const QList<QUrl> urls{server.url(QStringLiteral("/error.png")),
                               server.url(QStringLiteral("/big.png")),
                               server.url(QStringLiteral("/empty.png"))};
        for (const QUrl &url : urls)
            cache.request(url);
        QVERIFY(settle(cache));
        QCOMPARE(failed.size(), 3);
        QCOMPARE(server.requestCount(), 3);
        for (const QUrl &url : urls)
            QVERIFY(!cache.cached(url));
        QCOMPARE(cache.diskBytes(), 0);

        for (const QUrl &url : urls)
            cache.request(url);
        QCOMPARE(cache.waitingCount() + cache.runningCount(), 0);
        clock.advance(5min);
        cache.request(urls.first());
        QVERIFY(settle(cache));
        QCOMPARE(server.requestCount(), 4);
    }

    // A tile server that never ends its answer, with several tiles streaming at once and the program's
    // thread held busy between its reads (the server, on a thread of its own, goes on sending): each tile
    // fails as too long at the tile's bound, nothing is stored, and the process's peak memory grows by a
    // few tiles' worth, run after run. So too when the endless answer comes after a redirect or as a 401,
    // which a client reading on another thread buffered without any bound.
    void endlessTilesStayWithinTheirBoundWhateverTheTiming_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("endless answer") << QStringLiteral("endless");
        QTest::newRow("after a redirect") << QStringLiteral("redirect");
        QTest::newRow("as a 401") << QStringLiteral("401");
    }

    void endlessTilesStayWithinTheirBoundWhateverTheTiming()
    {
        QFETCH(QString, how);
        LocalHttpServerThread server([how](LocalHttpServer &s) {
            s.setFallback([how](const LocalHttpServer::Request &request) {
                if (how == QLatin1String("redirect") && !request.path.startsWith(QLatin1String("/moved")))
                    return LocalHttpServer::Response::redirect("/moved" + request.path.toLatin1());
                LocalHttpServer::Response response = tile({});
                response.endless = LocalHttpServer::Response::Endless::chunks;
                if (how == QLatin1String("401")) {
                    response.status = 401;
                    response.headers.append(
                        {QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"tiles\"")});
                }
                return response;
            });
        });
        QVERIFY(server.isListening());
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        BusyBetweenReads busy;
        const std::optional<qint64> before = test::restartPeakMemory();
        QCoreApplication::instance()->installEventFilter(&busy);
        for (int run = 0; run < 10; ++run) {
            TileCache cache(http, folder.path(), clock);
            QSignalSpy failed(&cache, &TileCache::tileFailed);
            QSignalSpy arrived(&cache, &TileCache::tileArrived);
            for (int x = 0; x < 3; ++x)
                cache.request(server.url(QStringLiteral("/%1/%2/0.png").arg(run).arg(x)));
            // A third reply at once, whose error is seen here.
            const HttpClient::Result direct = QCoro::waitFor(http.get(
                server.url(QStringLiteral("/%1/direct.png").arg(run)), {}, {}, cache.limits().maxTileBytes));
            QVERIFY(!direct);
            QVERIFY(direct.error().isUrlError(UrlError::dataLengthExceedsMaximum));
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 3, 60'000);
            QCOMPARE(arrived.size(), 0);
            QCOMPARE(cache.diskBytes(), 0);
        }
        QCoreApplication::instance()->removeEventFilter(&busy);
        const std::optional<qint64> peak = test::procStatusBytes();
        QVERIFY(busy.holds() > 0);
        QVERIFY2(http.peakHeldBytes() <= TileCacheLimits().maxTileBytes + HttpClient::kReadBufferSize,
                 qPrintable(QString::number(http.peakHeldBytes())));
        QVERIFY(before && peak);
        qInfo("peak memory grew by %lld KiB over ten runs; the server sent %lld KiB; held busy %d times",
              (*peak - *before) / 1024, server.endlessBytesWritten() / 1024, busy.holds());
#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer keeps freed memory aside for a while, which the peak counts: there the
        // bytes an answer held (above) are the measure.
        QVERIFY2(*peak - *before < 64LL * 1024 * 1024, qPrintable(QString::number(*peak - *before)));
#endif
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }

    void uncacheableTilesArriveWithoutTouchingTheDisk()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(QStringLiteral("/private.png"), tile("bytes", {{"Cache-Control", "no-store"}}));
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, folder.path(), clock);
        QSignalSpy arrived(&cache, &TileCache::tileArrived);
        cache.request(server.url(QStringLiteral("/private.png")));
        QVERIFY(arrived.wait());
        QVERIFY(!cache.cached(server.url(QStringLiteral("/private.png"))));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 0);
        // Nor is it asked for again at once.
        cache.request(server.url(QStringLiteral("/private.png")));
        QCOMPARE(cache.waitingCount() + cache.runningCount(), 0);
    }

    // A link planted where a tile goes is replaced itself; the file it points at stays as it was.
    void aTileThatIsALinkNeverWritesItsTarget()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(QStringLiteral("/2/1/1.png"), tile("tile-bytes", {{"Cache-Control", "max-age=3600"}}));
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("notes.txt"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own notes");
        }
        const QDateTime victimTime = QFileInfo(victim).lastModified();
        const QUrl url = server.url(QStringLiteral("/2/1/1.png"));
        const QString tiles = folder.filePath(QStringLiteral("tiles"));
        QVERIFY(QDir().mkdir(tiles));
        QVERIFY(QFile::link(victim, tilePath(tiles, url)));
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, tiles, clock);
        QVERIFY(!cache.cached(url)); // read through no link
        QSignalSpy arrived(&cache, &TileCache::tileArrived);
        cache.request(url);
        QVERIFY(arrived.wait());
        QVERIFY(settle(cache));
        QCOMPARE(contents(victim), QByteArray("the user's own notes"));
        QCOMPARE(QFileInfo(victim).lastModified(), victimTime);
        QVERIFY(!QFileInfo(tilePath(tiles, url)).isSymLink());
        QCOMPARE(cache.cached(url)->data, QByteArray("tile-bytes"));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
    }

    // The cache folder itself must be a real folder: one that is a link holds no tiles.
    void aCacheFolderThatIsALinkIsNotUsed()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(QStringLiteral("/3/1/1.png"), tile("tile-bytes", {{"Cache-Control", "max-age=3600"}}));
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString tiles = folder.filePath(QStringLiteral("tiles"));
        QVERIFY(QFile::link(elsewhere.path(), tiles));
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, tiles, clock);
        QSignalSpy arrived(&cache, &TileCache::tileArrived);
        const QUrl url = server.url(QStringLiteral("/3/1/1.png"));
        cache.request(url);
        QVERIFY(arrived.wait());
        QCOMPARE(arrived.first().at(1).toByteArray(), QByteArray("tile-bytes"));
        QVERIFY(settle(cache));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(!cache.cached(url));
    }

    void theFolderStaysWithinItsBound()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setFallback([](const LocalHttpServer::Request &) { return tile(QByteArray(3000, 't')); });
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCacheLimits limits;
        limits.maxDiskBytes = 10'000;
        TileCache cache(http, folder.path() + QStringLiteral("/tiles"), clock, limits);
        QList<QUrl> urls;
        for (int x = 0; x < 8; ++x) {
            urls.append(server.url(QStringLiteral("/5/%1/0.png").arg(x)));
            cache.request(urls.last());
            QVERIFY(settle(cache));
            QVERIFY(cache.diskBytes() <= limits.maxDiskBytes);
        }
        // The newest tile is kept, the oldest went.
        QVERIFY(cache.cached(urls.last()));
        QVERIFY(!cache.cached(urls.first()));
        // Owner-only, like every file the program writes.
        QCOMPARE(QFileInfo(folder.path() + QStringLiteral("/tiles")).permissions().toInt() & 0x0077, 0);
    }
};

QTEST_GUILESS_MAIN(TileCacheTest)
#include "tst_tilecache.moc"
