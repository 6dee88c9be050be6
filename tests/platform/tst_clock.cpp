#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/system/Clock.h"
#include "support/FakeClock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

QCoro::Task<void> sleepInto(Clock &clock, std::chrono::milliseconds d, CancelToken token, QList<QString> *log,
                            QString name)
{
    const bool elapsed = co_await clock.sleep(d, token);
    log->append(name + (elapsed ? QStringLiteral(":elapsed@") : QStringLiteral(":cancelled@")) +
                QString::number(clock.now().toSecsSinceEpoch()));
}

} // namespace

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    void fakeClockResumesInDeadlineOrder()
    {
        test::FakeClock clock(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
        QList<QString> log;
        CancelToken token;
        auto a = sleepInto(clock, 300s, token, &log, "a");
        auto b = sleepInto(clock, 100s, token, &log, "b");
        auto c = sleepInto(clock, 100s, token, &log, "c");
        QCOMPARE(clock.pendingSleepers(), 3);
        QCOMPARE(clock.nextDeadlineIn(), std::optional(100000ms));
        clock.advance(99s);
        QVERIFY(log.isEmpty());
        clock.advance(250s);
        QCOMPARE(log, (QList<QString>{"b:elapsed@1100", "c:elapsed@1100", "a:elapsed@1300"}));
        QCOMPARE(clock.now().toSecsSinceEpoch(), 1349);
        QCOMPARE(clock.requestedSleeps(), (QList<std::chrono::milliseconds>{300s, 100s, 100s}));
    }

    void fakeClockCancellation()
    {
        test::FakeClock clock(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        QList<QString> log;
        CancelToken token;
        auto a = sleepInto(clock, 60s, token, &log, "a");
        token.cancel();
        QCOMPARE(log, QList<QString>{"a:cancelled@0"});
        QCOMPARE(clock.pendingSleepers(), 0);
        // An already cancelled token never suspends.
        auto b = sleepInto(clock, 60s, token, &log, "b");
        QCOMPARE(log.last(), QStringLiteral("b:cancelled@0"));
        // A zero sleep resumes at once.
        auto c = sleepInto(clock, 0s, CancelToken(), &log, "c");
        QCOMPARE(log.last(), QStringLiteral("c:elapsed@0"));
    }

    void systemClockSleepsAndCancels()
    {
        Clock &clock = Clock::system();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(QCoro::waitFor(clock.sleep(50ms, CancelToken())));
        QVERIFY(timer.elapsed() >= 49);

        CancelToken token;
        QTimer::singleShot(20ms, [token] { token.cancel(); });
        timer.restart();
        QVERIFY(!QCoro::waitFor(clock.sleep(10s, token)));
        QVERIFY(timer.elapsed() < 5000);

        QVERIFY(!QCoro::waitFor(clock.sleep(10s, token))); // already cancelled
        QVERIFY(clock.monotonic() >= 0ms);
        QVERIFY(qAbs(clock.now().secsTo(QDateTime::currentDateTimeUtc())) < 5);
    }

    void cancelTokenSharesState()
    {
        CancelToken a;
        CancelToken b = a;
        int calls = 0;
        QObject context;
        a.onCancel(&context, [&] { ++calls; });
        b.cancel();
        b.cancel();
        QVERIFY(a.isCancelled());
        QCOMPARE(calls, 1);
        a.onCancel(&context, [&] { ++calls; }); // late listener runs at once
        QCOMPARE(calls, 2);
        QVERIFY(!CancelToken().isCancelled());
    }

    void errorValues()
    {
        const Error timeout = Error::url(UrlError::timedOut);
        QVERIFY(timeout.isUrlError(UrlError::timedOut));
        QCOMPARE(timeout.description, QStringLiteral("The request timed out."));
        const Error wrapped(QStringLiteral("Provider"), 1, QStringLiteral("network"), timeout);
        QVERIFY(wrapped.underlying);
        QCOMPARE(wrapped.underlying->code, UrlError::timedOut);
        QVERIFY(wrapped != timeout);
        QCOMPARE(wrapped, Error(QStringLiteral("Provider"), 1, QStringLiteral("network"), timeout));
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
