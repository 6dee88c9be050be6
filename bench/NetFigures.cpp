#include "NetFigures.h"

#include "DelayingRelay.h"
#include "Measure.h"

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace tolvane::bench {

namespace {

using test::LocalHttpServer;
using test::LocalHttpServerThread;

constexpr int kTiles = 12;
constexpr int kRefreshes = 10;
constexpr int kSmallRequests = 1000;
constexpr qint64 kBigAnswer = 2 * 1024 * 1024;
// Half the round trip to the servers of a commute's requests.
constexpr std::chrono::milliseconds kOneWay{20};

// Peak memory growth of the hand-written HTTP/1.1 client the program had before libcurl, on this
// figure's 2 MiB answer with the main thread held busy (median of seven children, measured with this
// benchmark just before the change): the bound the present client is held to.
constexpr double kHandWrittenClientPeakKb = 4232;

QByteArray localCertificate()
{
    return test::fixture(QStringLiteral("tls/localhost.pem"));
}

void trustLocalServers(HttpClient &http)
{
    http.setCertificateAuthoritiesFile(test::fixturePath(QStringLiteral("tls/localhost.pem")));
}

QSslConfiguration referenceTls()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromData(localCertificate(), QSsl::Pem));
    return configuration;
}

// Waits in the event loop until `done` holds.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Qt's own stack, as the program used it before it had a client of its own: GETs with the same
// request fields, the answer read whole.
class QtReference {
public:
    QtReference() { m_manager.setAutoDeleteReplies(true); }

    // Starts a GET; `finished` gets the status (0 on failure) and the body's size.
    void get(const QUrl &url, std::function<void(int, qint64)> finished)
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(m_tls);
        request.setRawHeader("User-Agent", HttpClient::userAgent());
        QNetworkReply *reply = m_manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished = std::move(finished)] {
            const QByteArray body = reply->readAll();
            finished(reply->error() == QNetworkReply::NoError
                         ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                         : 0,
                     body.size());
        });
    }

    // One GET, waited for.
    qint64 fetch(const QUrl &url)
    {
        bool done = false;
        qint64 size = -1;
        get(url, [&](int status, qint64 bodySize) {
            done = true;
            size = status == 200 ? bodySize : -1;
        });
        spinUntil([&] { return done; });
        return size;
    }

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_tls = referenceTls();
};

qint64 fetch(HttpClient &http, const QUrl &url)
{
    const HttpClient::Result result = QCoro::waitFor(http.get(url));
    return result && result->status == 200 ? result->body.size() : -1;
}

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "tolvane-bench: %s failed\n", what);
    std::exit(2);
}

// The map's tiles through the program's tile cache, empty, at most two at a time as it asks.
double subjectMap(const QString &base, int round)
{
    QTemporaryDir folder;
    HttpClient http;
    trustLocalServers(http);
    TileCache cache(http, folder.path());
    int arrived = 0;
    int failures = 0;
    QObject::connect(&cache, &TileCache::tileArrived, [&arrived] { ++arrived; });
    QObject::connect(&cache, &TileCache::tileFailed, [&failures] { ++failures; });
    const double start = wallNs();
    for (int i = 0; i < kTiles; ++i)
        cache.request(QUrl(base + QStringLiteral("/tiles/%1/%2.png").arg(round).arg(i)));
    spinUntil([&] { return arrived + failures == kTiles; });
    const double elapsed = wallNs() - start;
    if (failures > 0)
        failed("a tile through the tile cache");
    return elapsed;
}

// The same tiles through Qt's stack, two at a time.
double referenceMap(const QString &base, int round)
{
    QtReference qt;
    QList<QUrl> queue;
    for (int i = 0; i < kTiles; ++i)
        queue.append(QUrl(base + QStringLiteral("/reference-tiles/%1/%2.png").arg(round).arg(i)));
    int finished = 0;
    int failures = 0;
    std::function<void()> next = [&] {
        if (queue.isEmpty())
            return;
        qt.get(queue.takeFirst(), [&](int status, qint64) {
            ++finished;
            failures += status == 200 ? 0 : 1;
            next();
        });
    };
    const double start = wallNs();
    next();
    next();
    spinUntil([&] { return finished == kTiles; });
    const double elapsed = wallNs() - start;
    if (failures > 0)
        failed("a tile through Qt");
    return elapsed;
}

struct Cost {
    double wall;
    double cpu;
};

// `count` GETs of `url` back to back on one session.
template <typename Fetch> Cost inARow(int count, const Fetch &fetchOne)
{
    const double cpu = processCpuNs();
    const double start = wallNs();
    for (int i = 0; i < count; ++i) {
        if (fetchOne() < 0)
            failed("a request");
    }
    return {wallNs() - start, processCpuNs() - cpu};
}

// Holds the thread busy for a while at every few deliveries of data, as the tile cache's test does.
class BusyBetweenReads : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const bool delivery = event->type() == QEvent::SockAct || event->type() == QEvent::MetaCall;
        if (delivery && ++m_deliveries % 16 == 0) {
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 40) {
            }
        }
        return false;
    }

private:
    int m_deliveries = 0;
};

double peakChild(const QString &kind, const QString &base)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("netpeak"), QStringLiteral("--client"), kind,
                 QStringLiteral("--base"), base});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        failed("the memory child");
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

void netFigures()
{
    const QByteArray tile(24 * 1024, '\x89');
    const QByteArray directions = test::fixture(QStringLiteral("mapbox-directions/long-drive.json"));
    const auto routes = [&](LocalHttpServer &server) {
        server.setKeepAlive(true);
        server.setFallback([tile](const LocalHttpServer::Request &) {
            LocalHttpServer::Response response;
            response.body = tile;
            response.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=86400"}};
            return response;
        });
        LocalHttpServer::Response answer = LocalHttpServer::Response::json(directions);
        answer.deflate = true;
        server.setRoute(QStringLiteral("/directions"), answer);
        server.setRoute(QStringLiteral("/small"), LocalHttpServer::Response::json(R"({"ok":true})"));
        server.setRoute(QStringLiteral("/big"), LocalHttpServer::Response::text(QByteArray(kBigAnswer, 'x')));
    };
    LocalHttpServerThread secure(routes, LocalHttpServerThread::Security::tls);
    LocalHttpServerThread plain(routes);
    if (!secure.isListening() || !plain.isListening())
        failed("starting the local servers");
    DelayingRelay relay(quint16(secure.url(QString()).port()), kOneWay);
    const QString far = QStringLiteral("https://127.0.0.1:%1").arg(relay.port());
    const QString near = secure.url(QString()).toString();

    std::printf("(https through a relay %lld ms away each way; a tile of %lld bytes, a directions answer of "
                "%lld bytes sent deflated)\n",
                qlonglong(kOneWay.count()), qlonglong(tile.size()), qlonglong(directions.size()));

    Series mapSubject, mapReference, mapSubjectConnections, mapReferenceConnections;
    Series refreshSubject, refreshReference, refreshSubjectCpu, refreshReferenceCpu;
    for (int round = 0; round < 7; ++round) {
        int connections = relay.connectionCount();
        mapSubject.add(subjectMap(far, round));
        mapSubjectConnections.add(relay.connectionCount() - connections);
        connections = relay.connectionCount();
        mapReference.add(referenceMap(far, round));
        mapReferenceConnections.add(relay.connectionCount() - connections);

        {
            HttpClient http;
            trustLocalServers(http);
            const Cost cost = inARow(kRefreshes, [&] { return fetch(http, QUrl(far + "/directions")); });
            refreshSubject.add(cost.wall);
            refreshSubjectCpu.add(cost.cpu);
        }
        {
            QtReference qt;
            const Cost cost = inARow(kRefreshes, [&] { return qt.fetch(QUrl(far + "/directions")); });
            refreshReference.add(cost.wall);
            refreshReferenceCpu.add(cost.cpu);
        }
    }
    std::printf("(connections, each with a full TLS handshake, per opening of the map: this client %.0f, "
                "Qt's stack %.0f)\n",
                mapSubjectConnections.median(), mapReferenceConnections.median());
    printFigure("Traffic Map, 12 tiles, empty cache / Qt", mapSubject, mapReference, kMilliseconds, 1.1);
    printFigure("10 refreshes back to back / Qt", refreshSubject, refreshReference, kMilliseconds, 1.1);
    printComparison("  their CPU, all threads", refreshSubjectCpu, refreshReferenceCpu, kMilliseconds);

    Series smallSubject, smallReference, smallSubjectCpu, smallReferenceCpu;
    for (int round = 0; round < 5; ++round) {
        {
            HttpClient http;
            trustLocalServers(http);
            const Cost cost = inARow(kSmallRequests, [&] { return fetch(http, QUrl(near + "/small")); });
            smallSubject.add(cost.wall);
            smallSubjectCpu.add(cost.cpu);
        }
        {
            QtReference qt;
            const Cost cost = inARow(kSmallRequests, [&] { return qt.fetch(QUrl(near + "/small")); });
            smallReference.add(cost.wall);
            smallReferenceCpu.add(cost.cpu);
        }
    }
    // At least 0.8 times the throughput: at most 1.25 times the time.
    printFigure("1,000 small https requests / Qt", smallSubject, smallReference, kMilliseconds, 1.25);
    printComparison("  their CPU, all threads", smallSubjectCpu, smallReferenceCpu, kMilliseconds);

    Series peakSubject, peakReference;
    for (int round = 0; round < 7; ++round) {
        peakSubject.add(peakChild(QStringLiteral("tolvane"), plain.url(QString()).toString()));
        peakReference.add(peakChild(QStringLiteral("qt"), plain.url(QString()).toString()));
    }
    std::printf("(peak memory growth of a 2 MiB answer, main thread held busy, medians: this client %.0f kB, "
                "Qt's stack %.0f kB)\n",
                peakSubject.median(), peakReference.median());
    if (kHandWrittenClientPeakKb > 0) {
        Series handWritten;
        handWritten.add(kHandWrittenClientPeakKb);
        printFigure("2 MiB answer, peak memory / before", peakSubject, handWritten, kKilobytes, 1.1);
    }
}

int childNetPeak(const QStringList &arguments)
{
    const QString kind = arguments.value(arguments.indexOf(QStringLiteral("--client")) + 1);
    const QString base = arguments.value(arguments.indexOf(QStringLiteral("--base")) + 1);
    const QUrl small(base + QStringLiteral("/small"));
    const QUrl big(base + QStringLiteral("/big"));
    HttpClient http;
    QtReference qt;
    const auto fetchWith = [&](const QUrl &url) {
        return kind == QLatin1String("qt") ? qt.fetch(url) : fetch(http, url);
    };
    // Libraries and first allocations are in place before the measure starts.
    if (fetchWith(small) < 0)
        return 1;
    BusyBetweenReads busy;
    QCoreApplication::instance()->installEventFilter(&busy);
    const std::optional<qint64> before = test::restartPeakMemory();
    const qint64 size = fetchWith(big);
    const std::optional<qint64> peak = test::procStatusBytes();
    QCoreApplication::instance()->removeEventFilter(&busy);
    if (size != kBigAnswer || !before || !peak)
        return 1;
    std::printf("%lld\n", qlonglong((*peak - *before) / 1024));
    return 0;
}

} // namespace tolvane::bench
