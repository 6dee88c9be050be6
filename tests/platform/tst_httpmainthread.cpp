// The HTTP client runs on the main thread, which is also the thread that paints and takes input:
// whatever the network does, no request may hold it. Name lookups here go through a resolver of the
// test's own (below), which never answers for names under ".slow-lookup.test" until the test lets
// it, as a name server on a captive or dying network does.
#include "platform/net/HttpClient.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

#include <dlfcn.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using tolvane::CancelToken;
using tolvane::HttpClient;
namespace UrlError = tolvane::UrlError;
using tolvane::test::LocalHttpServer;
using tolvane::test::LocalHttpServerThread;
using namespace std::chrono_literals;

namespace {

// Lookups of the slow names wait here until released, or at most `kLookupHeld`.
constexpr auto kLookupHeld = 10s;

struct SlowLookups {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> waiting{0};
    std::atomic<int> started{0};
};

// Never destroyed: a lookup left running when the program ends must find it.
SlowLookups &slowLookups()
{
    static auto *lookups = new SlowLookups;
    return *lookups;
}

bool isSlowName(const char *node)
{
    const QByteArrayView name(node ? node : "");
    return name.endsWith(".slow-lookup.test");
}

// Lets every held lookup end (as a name that does not exist) and waits until they have.
bool releaseSlowLookups()
{
    SlowLookups &lookups = slowLookups();
    {
        const std::lock_guard lock(lookups.mutex);
        lookups.open = true;
    }
    lookups.released.notify_all();
    QElapsedTimer waited;
    waited.start();
    while (lookups.waiting.load() > 0 && waited.elapsed() < 20'000)
        QThread::msleep(5);
    const std::lock_guard lock(lookups.mutex);
    lookups.open = false;
    return lookups.waiting.load() == 0;
}

// The longest time the main thread went without turning, as seen by a timer due every 10 ms.
class LongestGap {
public:
    LongestGap()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start(10);
    }
    qint64 ms() const { return m_longest; }
    const QTimer &timer() const { return m_timer; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// Counts the times the event loop let something act: each socket that turned readable or writable
// and each timer that fired, but for the timers named.
class Activations : public QObject {
public:
    explicit Activations(QList<const QObject *> ignored) : m_ignored(std::move(ignored))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Activations() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return m_count; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::SockAct || event->type() == QEvent::Timer) &&
            !m_ignored.contains(watched))
            ++m_count;
        return false;
    }

private:
    QList<const QObject *> m_ignored;
    int m_count = 0;
};

// One GET of an answer that ends at `maximum`; counts its end and whether it was refused there.
QCoro::Task<void> fetchEndless(HttpClient &client, QUrl url, qint64 maximum, int *ended, int *refused)
{
    const HttpClient::Result result = co_await client.get(std::move(url), {}, {}, maximum);
    ++*ended;
    *refused += !result && result.error().isUrlError(UrlError::dataLengthExceedsMaximum) ? 1 : 0;
}

} // namespace

// curl's threaded resolver calls this instead of the C library's: slow names wait, every other name
// is looked up as usual.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (isSlowName(node)) {
        SlowLookups &lookups = slowLookups();
        ++lookups.started;
        ++lookups.waiting;
        {
            std::unique_lock lock(lookups.mutex);
            lookups.released.wait_for(lock, kLookupHeld, [&lookups] { return lookups.open; });
        }
        --lookups.waiting;
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

class HttpMainThreadTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(releaseSlowLookups()); }

    // A request stopped while its name is being looked up (its time-out, its token, its session
    // going away) ends at once; the lookup finishes by itself later and the main thread never waits
    // for it.
    void stoppedRequestNeverWaitsForItsLookup_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("timed out") << "timeout";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("session destroyed") << "destroy";
    }

    void stoppedRequestNeverWaitsForItsLookup()
    {
        QFETCH(QString, stop);
        const int lookupsBefore = slowLookups().started.load();
        auto client = std::make_unique<HttpClient>();
        client->setTimeout(stop == "timeout" ? 300ms : 30s);
        CancelToken token;
        if (stop == "cancel")
            QTimer::singleShot(300, this, [token] { token.cancel(); });
        if (stop == "destroy")
            QTimer::singleShot(300, this, [&client] { client.reset(); });

        const LongestGap gap;
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpClient::Result result =
            QCoro::waitFor(client->get(QUrl(QStringLiteral("https://tiles.slow-lookup.test/1/2/3.png")), token));
        const qint64 took = elapsed.elapsed();
        QVERIFY(!result.has_value());
        QVERIFY2(result.error().isUrlError(stop == "timeout" ? UrlError::timedOut : UrlError::cancelled),
                 qPrintable(QString::number(result.error().code)));
        QCOMPARE(slowLookups().started.load(), lookupsBefore + 1);
        // The lookup is still held: only the request ended.
        QCOMPARE(slowLookups().waiting.load(), 1);
        qInfo("ended after %lld ms; the main thread's longest gap %lld ms", took, gap.ms());
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(gap.ms() < 1000, qPrintable(QString::number(gap.ms())));
    }

    // Answers that arrive as fast as the server can send them are read about a buffer per transfer
    // each time the event loop lets curl act, so painting and input come between: with one answer
    // or with six at once, the bytes taken per activation stay near a buffer per transfer (curl
    // alone reads up to a hundred). Counted in activations, not time, so a busy machine does not
    // change the verdict.
    void fastAnswersLeaveTheEventLoopTurning_data()
    {
        QTest::addColumn<int>("transfers");
        QTest::addColumn<bool>("tls");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("one, TLS") << 1 << true;
        QTest::newRow("six at once") << 6 << false;
        QTest::newRow("six at once, TLS") << 6 << true;
    }

    void fastAnswersLeaveTheEventLoopTurning()
    {
        QFETCH(int, transfers);
        QFETCH(bool, tls);
        // Before the session: a session that goes ends its requests, which count here as they end.
        int ended = 0;
        int refusedAtMaximum = 0;
        LocalHttpServerThread server(
            [](LocalHttpServer &local) {
                LocalHttpServer::Response endless;
                endless.endless = LocalHttpServer::Response::Endless::chunks;
                local.setRoute("/endless", endless);
            },
            tls ? LocalHttpServerThread::Security::tls : LocalHttpServerThread::Security::plain);
        QVERIFY(server.isListening());
        constexpr qint64 kMaximum = 24 * 1024 * 1024;

        HttpClient client;
        client.setCertificateAuthoritiesFile(tolvane::test::fixturePath(QStringLiteral("tls/localhost.pem")));
        const LongestGap gap;
        const Activations activations({&gap.timer()});
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < transfers; ++i) {
            running.push_back(fetchEndless(client, server.url(QStringLiteral("/endless?%1").arg(i)), kMaximum,
                                           &ended, &refusedAtMaximum));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended == transfers, 100'000);
        const qint64 took = elapsed.elapsed();
        QCOMPARE(refusedAtMaximum, transfers);

        const qint64 taken = qint64(transfers) * kMaximum;
        const double perActivation = double(taken) / std::max(activations.count(), 1);
        qInfo("%d answers, %lld MiB in %lld ms and %d activations: %.0f KiB each; longest gap %lld ms",
              transfers, taken >> 20, took, activations.count(), perActivation / 1024, gap.ms());
        // A transfer takes at most what curl kept back when it paused, and reads until it took about
        // a buffer: three buffers of every transfer per activation at the very most.
        QVERIFY2(perActivation <= 3.0 * transfers * HttpClient::kReadBufferSize,
                 qPrintable(QString::number(perActivation)));
    }
};

QTEST_GUILESS_MAIN(HttpMainThreadTest)
#include "tst_httpmainthread.moc"
