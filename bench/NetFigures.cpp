#include "NetFigures.h"

#include "DelayingRelay.h"
#include "Measure.h"

#include "platform/async/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::bench {

namespace {

using test::LocalHttpServer;
using test::LocalHttpServerThread;

constexpr int kTiles = 12;
constexpr int kRefreshes = 10;
// An endless answer is read up to this, then refused.
constexpr qint64 kEndlessRead = 32 * 1024 * 1024;
constexpr int kSmallRequests = 1000;
constexpr qint64 kBigAnswer = 2 * 1024 * 1024;
// Half the round trip to the servers of a commute's requests.
constexpr std::chrono::milliseconds kOneWay{20};

QByteArray localCertificate()
{
    return test::fixture(QStringLiteral("tls/localhost.pem"));
}

// The system's trusted certificates (curl's bundle) with the local servers' added, as one file:
// the client under test trusts what the program trusts on the internet, and one more, as Qt's stack
// does here (see referenceTrust).
QString trustedFile()
{
    static QTemporaryDir folder;
    static const QString file = [] {
        CURL *easy = curl_easy_init();
        char *systemFile = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemFile);
        QFile system(systemFile ? QFile::decodeName(systemFile) : QString());
        const QByteArray systemCertificates = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
        curl_easy_cleanup(easy);
        const QString path = folder.filePath(QStringLiteral("trusted.pem"));
        QFile out(path);
        if (systemCertificates.isEmpty() || !out.open(QIODevice::WriteOnly) ||
            out.write(systemCertificates + '\n' + localCertificate()) < 0)
            return QString();
        return path;
    }();
    return file;
}

void trustLocalServers(HttpClient &http)
{
    http.setCertificateAuthoritiesFile(trustedFile());
}

// Qt's stack trusts the same: the system's certificates, as Qt finds them, and the local one. Qt
// lists each system certificate twice on Debian (the bundle and the folder of single files hold the
// same ones); each is kept once. Made once for the whole run, before any figure, as a program on
// Qt's stack makes its configuration once.
struct ReferenceTrust {
    QSslConfiguration configuration;
    qsizetype systemListed = 0; // as Qt lists them, twice over included
};

const ReferenceTrust &referenceTrust()
{
    static const ReferenceTrust trust = [] {
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QList<QSslCertificate> trusted;
        QSet<QSslCertificate> seen;
        for (const QSslCertificate &certificate :
             system + QSslCertificate::fromData(localCertificate(), QSsl::Pem)) {
            if (!seen.contains(certificate)) {
                seen.insert(certificate);
                trusted.append(certificate);
            }
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(trusted);
        return ReferenceTrust{configuration, system.size()};
    }();
    return trust;
}

// Waits in the event loop until `done` holds, asleep while nothing happens, as an event loop is.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A map tile as a tile server sends it: a PNG of 256 by 256 pixels, streets on a ground.
QByteArray tilePicture()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 24; ++i) {
        painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 2 + i % 5));
        painter.drawLine(QPointF((i * 37) % 256, 0), QPointF((i * 91) % 256, 256));
        painter.setPen(QPen(QColor(0xe8, 0x92, 0xa2), 1 + i % 3));
        painter.drawLine(QPointF(0, (i * 53) % 256), QPointF(256, (i * 29) % 256));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The map's picture: every tile that arrives is decoded and drawn at its place, as the map does.
class MapCanvas {
public:
    MapCanvas() : m_canvas(4 * 256, 3 * 256, QImage::Format_ARGB32_Premultiplied) { m_canvas.fill(Qt::white); }
    bool draw(int index, const QByteArray &data)
    {
        const QImage tile = QImage::fromData(data, "PNG");
        if (tile.isNull())
            return false;
        QPainter painter(&m_canvas);
        painter.drawImage(QPoint((index % 4) * 256, (index / 4) * 256), tile);
        return true;
    }

private:
    QImage m_canvas;
};

int tileIndex(const QUrl &url)
{
    return url.fileName().section(u'.', 0, 0).toInt();
}

// The longest time between two firings of a timer due every millisecond: how long the main thread
// went without turning.
class GapWatch {
public:
    GapWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_longest = std::max(m_longest, m_since.nsecsElapsed()), m_since.restart(); });
        m_since.start();
        m_timer.start(1);
    }
    double longestNs() const { return double(m_longest); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// A line for a figure with an aim of its own, judged on the subject's median: the reference beside
// it for scale.
void printBound(const char *name, const Series &subject, const Series &reference, Unit unit, double aim)
{
    const bool met = subject.median() / unit.divisor <= aim;
    std::printf("%-40s %10.1f / %10.1f %s  ref %10.1f / %10.1f %s  (aim <= %.3g %s) %s\n", name,
                subject.min() / unit.divisor, subject.median() / unit.divisor, unit.name,
                reference.min() / unit.divisor, reference.median() / unit.divisor, unit.name, aim, unit.name,
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "tolvane-bench: %s failed\n", what);
    std::exit(2);
}

// Qt's own stack, as the program used it before it had a client of its own: GETs with the same
// request fields, the answer read whole.
class QtReference {
public:
    QtReference() { m_manager.setAutoDeleteReplies(true); }

    // Starts a GET; `finished` gets the status (0 on failure) and the body.
    void get(const QUrl &url, std::function<void(int, const QByteArray &)> finished)
    {
        QNetworkReply *reply = m_manager.get(request(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished = std::move(finished)] {
            const QByteArray body = reply->readAll();
            finished(reply->error() == QNetworkReply::NoError
                         ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                         : 0,
                     body);
        });
    }

    // Starts a GET of an answer that never ends, kept as it comes in pieces, as the client keeps a
    // body, until `maximum`, then aborted, as the client refuses a body past its maximum; `ended`
    // is called then. Qt holds at most the client's read buffer of it: its HTTP thread stops
    // reading the connection until the main thread has taken what waits, as a transfer of the
    // client pauses until the event loop lets it go on.
    void getEndless(const QUrl &url, qint64 maximum, std::function<void()> ended)
    {
        QNetworkReply *reply = m_manager.get(request(url));
        reply->setReadBufferSize(HttpClient::kReadBufferSize);
        struct Taken {
            QList<QByteArray> pieces;
            qint64 size = 0;
        };
        auto taken = std::make_shared<Taken>();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, taken, maximum] {
            while (reply->bytesAvailable() > 0) {
                QByteArray piece = reply->readAll();
                taken->size += piece.size();
                taken->pieces.append(std::move(piece));
                if (taken->size > maximum) {
                    reply->abort();
                    return;
                }
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [taken, maximum, ended = std::move(ended)] {
            // Read to the maximum and aborted there; an answer that ended any other way measured
            // nothing.
            if (taken->size <= maximum)
                failed("an endless answer through Qt");
            ended();
        });
    }

    // One GET, waited for.
    qint64 fetch(const QUrl &url)
    {
        bool done = false;
        qint64 size = -1;
        get(url, [&](int status, const QByteArray &body) {
            done = true;
            size = status == 200 ? body.size() : -1;
        });
        spinUntil([&] { return done; });
        return size;
    }

private:
    QNetworkRequest request(const QUrl &url) const
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(referenceTrust().configuration);
        request.setRawHeader("User-Agent", HttpClient::userAgent());
        return request;
    }

    QNetworkAccessManager m_manager;
};

qint64 fetch(HttpClient &http, const QUrl &url)
{
    const HttpClient::Result result = QCoro::waitFor(http.get(url));
    return result && result->status == 200 ? result->body.size() : -1;
}

// The map's tiles through the program's tile cache, empty, at most two at a time as it asks, each
// drawn as it arrives. The program has one session, which has read its trusted certificates by the
// time the map opens (its first refresh does): the session here has sent a request before, on a
// connection of its own to `before`.
double subjectMap(const QString &base, const QString &before, int round)
{
    QTemporaryDir folder;
    HttpClient http;
    trustLocalServers(http);
    if (fetch(http, QUrl(before + QStringLiteral("/small"))) < 0)
        failed("a request before the map");
    TileCache cache(http, folder.path());
    MapCanvas canvas;
    int arrived = 0;
    int failures = 0;
    QObject::connect(&cache, &TileCache::tileArrived, [&](const QUrl &url, const QByteArray &data) {
        ++arrived;
        failures += canvas.draw(tileIndex(url), data) ? 0 : 1;
    });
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

// The same tiles through Qt's stack, two at a time, each drawn as it arrives, by a session that has
// sent a request before as well.
double referenceMap(const QString &base, const QString &before, int round)
{
    QtReference qt;
    if (qt.fetch(QUrl(before + QStringLiteral("/small"))) < 0)
        failed("a request through Qt before the map");
    MapCanvas canvas;
    QList<QUrl> queue;
    for (int i = 0; i < kTiles; ++i)
        queue.append(QUrl(base + QStringLiteral("/reference-tiles/%1/%2.png").arg(round).arg(i)));
    int finished = 0;
    int failures = 0;
    std::function<void()> next = [&] {
        if (queue.isEmpty())
            return;
        const QUrl url = queue.takeFirst();
        qt.get(url, [&, url](int status, const QByteArray &body) {
            ++finished;
            failures += status == 200 && canvas.draw(tileIndex(url), body) ? 0 : 1;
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

QCoro::Task<void> fetchEndless(HttpClient &http, QUrl url, int *ended)
{
    const HttpClient::Result result = co_await http.get(std::move(url), {}, {}, kEndlessRead);
    // Read to the maximum and refused there; an answer that ended any other way measured nothing.
    if (result || !result.error().isUrlError(UrlError::dataLengthExceedsMaximum))
        failed("an endless answer through the client");
    ++*ended;
}

// Which connection of a session an endless answer comes on.
enum class Connection {
    plain,    // plain HTTP
    firstTls, // the session's first: its trusted certificates are read then
    laterTls, // after the session's first request, on a connection of its own
};

// The main thread's longest gap while `count` answers that never end arrive as fast as a local
// server sends them, each read to `kEndlessRead`. The session is made before the watch starts; for
// a later connection it has sent a request before, on a connection of its own; for its first
// connection it is made inside the watch.
double subjectGap(const QString &plain, const QString &secure, const QString &closing, Connection connection,
                  int count)
{
    std::optional<HttpClient> http;
    const auto open = [&] {
        http.emplace();
        trustLocalServers(*http);
    };
    if (connection != Connection::firstTls)
        open();
    if (connection == Connection::laterTls && fetch(*http, QUrl(closing + QStringLiteral("/small"))) < 0)
        failed("a request before the endless answers");
    int ended = 0;
    const GapWatch gap;
    if (!http)
        open();
    const QString base = connection == Connection::plain ? plain : secure;
    std::vector<QCoro::Task<void>> running;
    for (int i = 0; i < count; ++i)
        running.push_back(fetchEndless(*http, QUrl(base + QStringLiteral("/endless?%1").arg(i)), &ended));
    spinUntil([&] { return ended == count; });
    return gap.longestNs();
}

double referenceGap(const QString &plain, const QString &secure, const QString &closing,
                    Connection connection, int count)
{
    std::optional<QtReference> qt;
    if (connection != Connection::firstTls)
        qt.emplace();
    if (connection == Connection::laterTls && qt->fetch(QUrl(closing + QStringLiteral("/small"))) < 0)
        failed("a request before the endless answers through Qt");
    int ended = 0;
    const GapWatch gap;
    if (!qt)
        qt.emplace();
    const QString base = connection == Connection::plain ? plain : secure;
    for (int i = 0; i < count; ++i)
        qt->getEndless(QUrl(base + QStringLiteral("/endless?%1").arg(i)), kEndlessRead,
                       [&ended] { ++ended; });
    spinUntil([&] { return ended == count; });
    return gap.longestNs();
}

// The CPU of the benchmark's process, all threads, per refresh when the server closes every
// connection after its answer: each refresh opens a new TLS connection. The session has made one
// request before, as the program's has by then.
template <typename Fetch> double freshConnectionCpu(const Fetch &fetchOne)
{
    if (fetchOne() < 0)
        failed("a request on a new connection");
    return inARow(kRefreshes, fetchOne).cpu / kRefreshes;
}

// The local servers and the relay, in a process of their own (this program with `--child
// netservers`): their work never counts as the clients' CPU, nor what they hold as the clients'
// memory.
class ServerProcess {
public:
    ServerProcess()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QStringLiteral("netservers")});
        const QList<QByteArray> fields = readLine().split(' ');
        if (fields.size() != 5)
            failed("starting the local servers");
        secure = QString::fromLatin1(fields.at(0));
        plain = QString::fromLatin1(fields.at(1));
        closing = QString::fromLatin1(fields.at(2));
        far = QStringLiteral("https://127.0.0.1:%1").arg(fields.at(3).toInt());
        tileBytes = fields.at(4).toLongLong();
    }
    ~ServerProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    // Ends the process; the most memory it held (its own count, in kB).
    qint64 finish()
    {
        m_process.closeWriteChannel();
        const qint64 peak = readLine().toLongLong();
        if (!m_process.waitForFinished(10'000) || m_process.exitCode() != 0)
            failed("ending the local servers' process");
        return peak;
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Connections the relay passed on so far.
    int relayConnections()
    {
        m_process.write("connections\n");
        return readLine().toInt();
    }

    QString secure;  // https, keeps connections open
    QString plain;   // http, keeps connections open
    QString closing; // https, closes every connection after its answer
    QString far;     // https to `secure` through the relay
    qint64 tileBytes = 0;

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30'000))
                failed("the local servers' process");
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

int certificatesIn(const QByteArray &pem)
{
    return int(pem.count("-----BEGIN CERTIFICATE-----"));
}

} // namespace

void netFigures()
{
    if (trustedFile().isEmpty())
        failed("reading the system's trusted certificates");
    QFile trusted(trustedFile());
    const int subjectTrusts = trusted.open(QIODevice::ReadOnly) ? certificatesIn(trusted.readAll()) : 0;
    const ReferenceTrust &referenceTrusts = referenceTrust();
    const QByteArray directions = test::fixture(QStringLiteral("mapbox-directions/long-drive.json"));
    ServerProcess servers;
    const QString &far = servers.far;
    const QString &near = servers.secure;

    std::printf(
        "(https through a relay %lld ms away each way, and straight; a tile of %lld bytes (PNG, drawn as "
        "it comes), a directions answer of %lld bytes sent deflated; the servers and the relay run in a "
        "process of their own, so the CPU figures count the clients alone)\n",
        qlonglong(kOneWay.count()), servers.tileBytes, qlonglong(directions.size()));
    std::printf("(certificates trusted: this client %d, curl's bundle and the local one in one file, which "
                "each new session reads at its first TLS connection; Qt's stack %lld, the "
                "%lld of QSslConfiguration::systemCaCertificates() each once and the local one, read once "
                "before the figures)\n",
                subjectTrusts, qlonglong(referenceTrusts.configuration.caCertificates().size()),
                qlonglong(referenceTrusts.systemListed));

    Series mapSubject, mapReference, mapSubjectConnections, mapReferenceConnections;
    Series nearMapSubject, nearMapReference;
    Series refreshSubject, refreshReference, refreshSubjectCpu, refreshReferenceCpu;
    for (int round = 0; round < 7; ++round) {
        int connections = servers.relayConnections();
        mapSubject.add(subjectMap(far, servers.closing, round));
        mapSubjectConnections.add(servers.relayConnections() - connections);
        connections = servers.relayConnections();
        mapReference.add(referenceMap(far, servers.closing, round));
        mapReferenceConnections.add(servers.relayConnections() - connections);
        nearMapSubject.add(subjectMap(near, servers.closing, round));
        nearMapReference.add(referenceMap(near, servers.closing, round));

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
    std::printf("(each opening of the map by a session that has sent one request before, as the program's "
                "has; connections, each with a full TLS handshake, per opening: this client %.0f, Qt's stack "
                "%.0f)\n",
                mapSubjectConnections.median(), mapReferenceConnections.median());
    printFigure("Traffic Map, 12 tiles drawn, empty / Qt", mapSubject, mapReference, kMilliseconds, 1.1);
    printComparison("  the same, 0 ms away / Qt", nearMapSubject, nearMapReference, kMilliseconds);
    printFigure("10 refreshes back to back / Qt", refreshSubject, refreshReference, kMilliseconds, 1.1);
    printComparison("  their CPU, all threads", refreshSubjectCpu, refreshReferenceCpu, kMilliseconds);

    Series freshSubject, freshReference;
    const QString &closingBase = servers.closing;
    for (int round = 0; round < 7; ++round) {
        {
            HttpClient http;
            trustLocalServers(http);
            freshSubject.add(
                freshConnectionCpu([&] { return fetch(http, QUrl(closingBase + "/directions")); }));
        }
        {
            QtReference qt;
            freshReference.add(
                freshConnectionCpu([&] { return qt.fetch(QUrl(closingBase + "/directions")); }));
        }
    }
    printFigure("refresh CPU, new TLS connection / Qt", freshSubject, freshReference, kMicroseconds, 1.2);

    struct GapCase {
        const char *name;
        Connection connection;
        int count;
        double aim; // 0: printed beside Qt's, without an aim
    };
    const GapCase gapCases[] = {
        {"longest main-thread gap, 1 endless answer", Connection::plain, 1, 16},
        {"longest main-thread gap, 6 endless answers", Connection::plain, 6, 50},
        {"  1 over TLS, first connection / Qt", Connection::firstTls, 1, 0},
        {"  6 over TLS, first connections / Qt", Connection::firstTls, 6, 0},
        {"  1 over TLS, later connection / Qt", Connection::laterTls, 1, 0},
        {"  6 over TLS, later connections / Qt", Connection::laterTls, 6, 0},
    };
    for (const GapCase &gapCase : gapCases) {
        Series gapSubject, gapReference;
        for (int round = 0; round < 5; ++round) {
            // Each run holds up to `count` times kEndlessRead; what it freed goes back to the system
            // before the next, so that the run's peak is one run's and not what the heap kept of both.
            gapSubject.add(subjectGap(servers.plain, near, closingBase, gapCase.connection, gapCase.count));
            malloc_trim(0);
            gapReference.add(
                referenceGap(servers.plain, near, closingBase, gapCase.connection, gapCase.count));
            malloc_trim(0);
        }
        if (gapCase.aim > 0)
            printBound(gapCase.name, gapSubject, gapReference, kMilliseconds, gapCase.aim);
        else
            printComparison(gapCase.name, gapSubject, gapReference, kMilliseconds);
    }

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
        peakSubject.add(peakChild(QStringLiteral("tolvane"), servers.plain));
        peakReference.add(peakChild(QStringLiteral("qt"), servers.plain));
    }
    printFigure("2 MiB answer, peak memory / Qt", peakSubject, peakReference, kKilobytes, 1.1);
    std::printf("(the servers' process held at most %.0f MiB)\n", double(servers.finish()) / 1024);
    std::fflush(stdout);
}

int childNetServers()
{
    const QByteArray tile = tilePicture();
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
        LocalHttpServer::Response endless;
        endless.endless = LocalHttpServer::Response::Endless::chunks;
        server.setRoute(QStringLiteral("/endless"), endless);
    };
    LocalHttpServerThread secure(routes, LocalHttpServerThread::Security::tls);
    LocalHttpServerThread plain(routes);
    LocalHttpServerThread closing(
        [&](LocalHttpServer &server) {
            routes(server);
            server.setKeepAlive(false);
        },
        LocalHttpServerThread::Security::tls);
    if (!secure.isListening() || !plain.isListening() || !closing.isListening())
        return 1;
    DelayingRelay relay(quint16(secure.url(QString()).port()), kOneWay);
    // One line for the benchmark: where each server listens and the tile's size.
    std::printf("%s %s %s %d %lld\n", qPrintable(secure.url(QString()).toString()),
                qPrintable(plain.url(QString()).toString()), qPrintable(closing.url(QString()).toString()),
                int(relay.port()), qlonglong(tile.size()));
    std::fflush(stdout);

    // Then it answers questions a line each, and ends when its input closes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            // Its own peak, counted from its start (a child's kernel count of it begins at the
            // benchmark's when it was forked).
            std::printf("%lld\n", qlonglong(test::procStatusBytes().value_or(0) / 1024));
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray question = pending.left(end);
            pending.remove(0, end + 1);
            if (question == "connections")
                std::printf("%d\n", relay.connectionCount());
            else
                std::printf("?\n");
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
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
