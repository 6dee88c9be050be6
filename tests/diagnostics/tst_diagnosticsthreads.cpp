/*
 * Runs eight threads that log, leave breadcrumbs and count through the shared DiagnosticsService
 * while the main thread keeps switching the enabled flag. Once all have joined, the totals must be
 * exact and each breadcrumb that got through must be complete and scrubbed. How many got through
 * depends on timing, so that number only has an upper limit.
 */
#include "logging/DiagnosticsService.h"
#include "platform/system/LogStore.h"
#include "support/DiagnosticsRecorder.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace tolvane;

namespace {

std::atomic<int> g_messagesSeen{0};

// Thousands of lines from many threads: count them instead of printing each one.
void countingHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
    // Relaxed order is enough, because only the total matters and it is read after the threads
    // have been joined.
    g_messagesSeen.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

class DiagnosticsThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void manyThreadsLogWhileTheFlagFlips()
    {
        constexpr int kThreads = 8;
        constexpr int kLinesPerThread = 400;
        DiagnosticsService &service = DiagnosticsService::shared();

        std::atomic<int> breadcrumbs{0};
        std::atomic<int> malformed{0};
        // The sink only counts what is wrong, since a failing QCOMPARE in here would return from
        // the lambda and not from the test.
        service.setBreadcrumbSink([&](const QString &message, const QVariantMap &data) {
            breadcrumbs.fetch_add(1, std::memory_order_relaxed);
            // log() and breadcrumb() must both arrive with this data: latency_ms is local only and
            // is left out, and both coordinate pairs become [coords].
            const QVariantMap expected{{QStringLiteral("provider"), QStringLiteral("mapbox")},
                                       {QStringLiteral("category"), QStringLiteral("network")},
                                       {QStringLiteral("level"), QStringLiteral("info")}};
            if (!message.startsWith(QStringLiteral("refresh at [coords] from thread ")) || data != expected)
                malformed.fetch_add(1, std::memory_order_relaxed);
        });
        const QtMessageHandler previous = qInstallMessageHandler(countingHandler);
        const qint64 pollsBefore = service.totalPolls();
        const qint64 errorsBefore = service.totalErrors();
        const qsizetype storedBefore = LogStore::shared().entries().size();

        std::atomic<int> running{kThreads};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is copied because the loop goes on changing it. The references
            // stay valid because the workers are joined before the slot ends.
            workers.emplace_back([&service, &running, t] {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    service.log(
                        QStringLiteral("refresh at 40.7128, -74.0060 from thread %1").arg(t), LogLevel::info,
                        LogCategory::network,
                        {{QStringLiteral("provider"), LoggableValue::publicValue("mapbox")},
                         {QStringLiteral("latency_ms"), LoggableValue::localOnly(QString::number(i))}});
                    service.breadcrumb(QStringLiteral("refresh at 1.5, 2.5 from thread %1").arg(t),
                                       LogLevel::info, LogCategory::network,
                                       {{QStringLiteral("provider"), LoggableValue::publicValue("mapbox")}});
                    service.incrementPolls();
                    // Even values of i make up half of the 400 rounds, so each thread adds 200
                    // errors, 1600 in all.
                    if (i % 2 == 0)
                        service.incrementErrors();
                    (void)service.isEnabled();
                    (void)service.totalPolls();
                    (void)service.sessionUptime();
                }
                running.fetch_sub(1);
            });
        }
        bool enabled = false;
        while (running.load() > 0) {
            enabled = !enabled;
            DiagnosticsRecorder::setEnabled(enabled);
            std::this_thread::yield();
        }
        // A worker lowers the running count just before it returns, so it may still be alive when
        // the count reaches zero.
        for (std::thread &worker : workers)
            worker.join();
        DiagnosticsRecorder::setEnabled(false);
        qInstallMessageHandler(previous);

        QCOMPARE(malformed.load(), 0);
        // Each round offers two breadcrumbs, so at most 2 * 8 * 400 = 6400 can pass.
        QVERIFY(breadcrumbs.load() <= 2 * kThreads * kLinesPerThread);
        // One message for each log() call, 3200 in all; breadcrumb() prints none.
        QCOMPARE(g_messagesSeen.load(), kThreads * kLinesPerThread);
        QCOMPARE(service.totalPolls() - pollsBefore, qint64(kThreads * kLinesPerThread));
        QCOMPARE(service.totalErrors() - errorsBefore, qint64(kThreads * kLinesPerThread / 2));
        QCOMPARE(LogStore::shared().entries().size() - storedBefore, qsizetype(kThreads * kLinesPerThread));

        // Once disabled, nothing passes the gate.
        const int seen = breadcrumbs.load();
        service.log(QStringLiteral("after"), LogLevel::info, LogCategory::network);
        service.breadcrumb(QStringLiteral("after"), LogLevel::info, LogCategory::network);
        QCOMPARE(breadcrumbs.load(), seen);
        // The sink refers to local variables of this slot, so it has to be removed before they go.
        service.setBreadcrumbSink({});
    }
};

QTEST_GUILESS_MAIN(DiagnosticsThreadsTest)
#include "tst_diagnosticsthreads.moc"
