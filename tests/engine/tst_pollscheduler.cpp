/*
 * Exercises the poll loop: refresh, sleep for the interval, refresh again, with backoff, requests,
 * pauses and stop cutting into that cycle. Harness joins a scheduler to a fake clock, a
 * hand-driven power source and a scripted refresh, and the tests judge the loop by the triggers
 * and sleeps recorded there. Pausing and advancing the clock act inside the call, but a request or
 * a resume leads to its poll on a later event-loop turn, so nextTurn() has to run before that poll
 * is checked. Two tests use the real clock, and one sends real D-Bus signals.
 */
#include "engine/PollScheduler.h"
#include "platform/system/PowerEvents.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// A scripted refresh: it takes `refreshDuration` of virtual time and answers the next scripted
// result (the last one repeats). A cancelled refresh answers true, as a cancelled poll does.
struct Harness {
    test::FakeClock clock;
    PowerEvents power;
    QList<bool> results{true};
    int resultIndex = 0;
    std::chrono::milliseconds refreshDuration{0};
    QList<PollTrigger> triggers;
    int cancelledRefreshes = 0;
    // In seconds. The scheduler reads it through a callback, so a test can change it while the
    // loop runs.
    double interval = 180;
    std::unique_ptr<PollScheduler> scheduler;

    Harness()
    {
        scheduler = std::make_unique<PollScheduler>(
            [this] { return interval; },
            [this](PollTrigger t, CancelToken token) { return refresh(this, t, token); }, clock, &power);
    }
    // The scheduler has to go first: ending it cancels a running refresh, which still counts
    // itself in this object and sleeps on its clock.
    ~Harness() { scheduler.reset(); }

    // A static coroutine taking the harness as a parameter: its arguments live in the coroutine
    // frame, so nothing depends on the lambda that called it once it is suspended.
    static QCoro::Task<bool> refresh(Harness *h, PollTrigger trigger, CancelToken token)
    {
        h->triggers.append(trigger);
        // The index is clamped to the last entry: with {false, false}, calls 0, 1 and 2 read
        // entries 0, 1 and 1.
        const bool result = h->results.value(std::min<qsizetype>(h->resultIndex++, h->results.size() - 1));
        if (h->refreshDuration.count() > 0) {
            // The clock's sleep answers false when the token is cancelled, which is how a stopped
            // refresh is told from a finished one.
            if (!co_await h->clock.sleep(h->refreshDuration, token)) {
                ++h->cancelledRefreshes;
                co_return true;
            }
        }
        co_return result;
    }

    // Lets the scheduler act on what was asked of it in this event-loop turn.
    static void nextTurn() { QCoreApplication::processEvents(); }

    // The scheduler's own sleeps (the refresh sleeps are not continuous), in seconds.
    QList<qint64> schedulerSleeps() const
    {
        // The clock's two lists run in parallel, one entry per requested sleep. A sleep that was
        // cut short stays listed, so 180 here means that it was asked for, not that it ran out.
        QList<qint64> out;
        for (qsizetype i = 0; i < clock.requestedSleeps().size(); ++i) {
            if (clock.requestedContinuous().at(i))
                out.append(
                    std::chrono::duration_cast<std::chrono::seconds>(clock.requestedSleeps().at(i)).count());
        }
        return out;
    }
};

} // namespace

class PollSchedulerTest : public QObject {
    Q_OBJECT
private slots:
    void triggerRawValues()
    {
        const QList<std::pair<PollTrigger, QString>> table{
            {PollTrigger::started, "started"},
            {PollTrigger::scheduled, "scheduled"},
            {PollTrigger::manual, "manual"},
            {PollTrigger::wake, "wake"},
            {PollTrigger::screensWake, "screens_wake"},
            {PollTrigger::directionChanged, "direction_changed"},
            {PollTrigger::settingsChanged, "settings_changed"},
        };
        for (const auto &[trigger, text] : table) {
            QCOMPARE(rawValue(trigger), text);
            QCOMPARE(pollTriggerFromRawValue(text), std::optional(trigger));
        }
        // The text must match exactly: neither the enumerator's own spelling nor a different case
        // is accepted.
        QCOMPARE(pollTriggerFromRawValue(u"screensWake"), std::nullopt);
        QCOMPARE(pollTriggerFromRawValue(u"Manual"), std::nullopt);
    }

    void backoffLengthensSleepsAndSuccessResets()
    {
        Harness h;
        // The recorder is not handed to the scheduler, so it must exist before start() for the
        // first breadcrumb to be caught.
        DiagnosticsRecorder recorder;
        h.results = {false, false, false, false, false, true, true};
        h.scheduler->start();
        // start() already runs the first refresh, so six advances make seven refreshes, one for
        // each scripted result.
        for (int i = 0; i < 6; ++i)
            QVERIFY(h.clock.advanceToNextDeadline());
        // One failure keeps the plain 180 seconds; two give 2 x 180 = 360, three give 540, and
        // four or five give 720, where the growth stops. The first success drops straight back to
        // 180.
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180, 360, 540, 720, 720, 180, 180}));
        QCOMPARE(recorder.linesStartingWith("poll backoff triggered"),
                 (QStringList{"poll backoff triggered consecutive_failures=2 next_interval_seconds=360",
                              "poll backoff triggered consecutive_failures=3 next_interval_seconds=540",
                              "poll backoff triggered consecutive_failures=4 next_interval_seconds=720",
                              "poll backoff triggered consecutive_failures=5 next_interval_seconds=720"}));
        // Events carry the failure count as a range, unlike the log lines: 2 and 3 become "2-3", 4
        // and 5 become "4-10".
        QStringList buckets;
        for (const auto &event : recorder.events) {
            QCOMPARE(event.name, QStringLiteral("poll_backoff_triggered"));
            buckets.append(event.properties.value("consecutive_failures"));
        }
        QCOMPARE(buckets, (QStringList{"2-3", "2-3", "4-10", "4-10"}));
        QCOMPARE(recorder.breadcrumbs.first().message, QStringLiteral("poll scheduled"));
        QCOMPARE(recorder.breadcrumbs.first().data.value("trigger").toString(), QStringLiteral("started"));
        QCOMPARE(h.triggers.first(), PollTrigger::started);
        QCOMPARE(h.triggers.at(1), PollTrigger::scheduled);
        QCOMPARE(h.scheduler->consecutiveFailures(), 0);
    }

    void intervalIsReadAfterEachRefresh()
    {
        Harness h;
        h.scheduler->start();
        // The first sleep was requested with 180 inside start(), so this change leaves it alone
        // and shows up in the sleep after the next refresh.
        h.interval = 600;
        QVERIFY(h.clock.advanceToNextDeadline());
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180, 600}));
    }

    void requestDuringSleepPollsAtOnce()
    {
        Harness h;
        h.scheduler->start();
        h.clock.advance(10s);
        h.scheduler->requestPoll(PollTrigger::manual);
        h.nextTurn();
        QCOMPARE(h.triggers, (QList<PollTrigger>{PollTrigger::started, PollTrigger::manual}));
        // Were the interrupted sleep left behind, there would be two sleepers here and a stray
        // poll later.
        QCOMPARE(h.clock.pendingSleepers(), 1); // the next ordinary sleep
    }

    // Requests of one event-loop turn make one poll, with the first request's trigger; the sleep
    // ends on a later turn whichever clock the loop sleeps on.
    void requestsDuringSleepInOneTurnPollOnceFirstWins_data()
    {
        QTest::addColumn<bool>("realClock");
        QTest::newRow("virtual clock") << false;
        QTest::newRow("real clock") << true;
    }

    void requestsDuringSleepInOneTurnPollOnceFirstWins()
    {
        QFETCH(bool, realClock);
        test::FakeClock fakeClock;
        SystemClock systemClock;
        QList<PollTrigger> triggers;
        // The cast gives both arms of the conditional the common type Clock&. The coroutine lambda
        // captures nothing, so its temporary closure can go while the task is still in use.
        PollScheduler scheduler([] { return 180.0; },
                                [&triggers](PollTrigger t, CancelToken) {
                                    triggers.append(t);
                                    return []() -> QCoro::Task<bool> { co_return true; }();
                                },
                                realClock ? static_cast<Clock &>(systemClock) : fakeClock);
        scheduler.start();
        // The first refresh runs before start() returns, with no event-loop turn needed.
        QCOMPARE(triggers.size(), 1);
        scheduler.requestPoll(PollTrigger::manual);
        scheduler.requestPoll(PollTrigger::directionChanged);
        QCOMPARE(triggers.size(), 1); // not inside the requesting call
        QTRY_COMPARE(triggers, (QList<PollTrigger>{PollTrigger::started, PollTrigger::manual}));
        // A second poll would come from the event loop, so the loop is given time to show one
        // before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(triggers.size(), 2);
        // The later request was dropped, not kept for the next pass.
        QVERIFY(!scheduler.queuedTrigger());
        scheduler.stop();
    }

    void requestsDuringRefreshSkipTheSleepFirstWins()
    {
        Harness h;
        h.refreshDuration = 5s;
        h.scheduler->start();
        h.scheduler->requestPoll(PollTrigger::manual);
        h.scheduler->requestPoll(PollTrigger::directionChanged);
        h.clock.advance(5s);
        // No sleep after the first refresh: the second pass is running already.
        QCOMPARE(h.triggers, (QList<PollTrigger>{PollTrigger::started, PollTrigger::manual}));
        // The refresh's own sleeps are filtered out, so an empty list means that the loop went
        // from one refresh straight to the next.
        QVERIFY(h.schedulerSleeps().isEmpty());
        h.clock.advance(5s);
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180}));
        // Still two: directionChanged came while manual was already queued and makes no pass of
        // its own.
        QCOMPARE(h.triggers.size(), 2);
    }

    void machineSleepPausesAndWakePolls()
    {
        Harness h;
        h.scheduler->start();
        emit h.power.willSleep();
        QVERIFY(h.scheduler->isPaused());
        // Pausing ends the 180-second sleep at once and starts a day-long one (86400 seconds), all
        // inside the signal's emission.
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180, 86400}));
        h.clock.advance(86400s); // still paused: another long step, no poll
        QCOMPARE(h.triggers.size(), 1);
        // The paused loop wakes after a day, finds the flag still set and asks for another day
        // instead of polling.
        QCOMPARE(h.schedulerSleeps().last(), 86400);
        emit h.power.didWake();
        QVERIFY(!h.scheduler->isPaused());
        // The flag is cleared by the signal itself, but the poll waits for this turn.
        h.nextTurn();
        QCOMPARE(h.triggers, (QList<PollTrigger>{PollTrigger::started, PollTrigger::wake}));
    }

    void displaySleepThenMachineSleepSharesOneFlag()
    {
        Harness h;
        DiagnosticsRecorder recorder;
        h.scheduler->start();
        emit h.power.screensDidSleep();
        emit h.power.willSleep();
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180, 86400})); // the second notice changed nothing
        emit h.power.didWake();
        h.nextTurn();
        QCOMPARE(h.triggers.last(), PollTrigger::wake);
        // The machine's wake has already cleared the shared flag, so the display's wake finds
        // nothing to resume and adds no poll.
        emit h.power.screensDidWake();
        h.nextTurn();
        QCOMPARE(h.triggers.size(), 2);
        QStringList pauses;
        for (const auto &crumb : recorder.breadcrumbs) {
            if (crumb.message.startsWith("poll scheduler"))
                pauses.append(crumb.message + " " + crumb.data.value("reason").toString());
        }
        // The pause carries the reason of the first notice and the resume that of the first wake.
        // The two redundant notices leave no breadcrumb.
        QCOMPARE(pauses, (QStringList{"poll scheduler paused screens_sleep", "poll scheduler resumed wake"}));
    }

    void manualRequestWhilePausedWaitsForResume()
    {
        Harness h;
        h.scheduler->start();
        emit h.power.willSleep();
        // The request is queued but neither polls nor lifts the pause.
        h.scheduler->requestPoll(PollTrigger::manual);
        h.nextTurn();
        QCOMPARE(h.triggers.size(), 1);
        QVERIFY(h.scheduler->isPaused());
        emit h.power.didWake();
        h.nextTurn();
        // The queued manual request came first, so the resume does not replace its trigger with
        // wake, and one poll serves both.
        QCOMPARE(h.triggers.last(), PollTrigger::manual);
        QCOMPARE(h.triggers.size(), 2);
    }

    void displayWakeWithoutSleepDoesNothing()
    {
        Harness h;
        h.scheduler->start();
        // A wake notice polls only if the loop was paused, so the ordinary sleep goes on
        // undisturbed.
        emit h.power.screensDidWake();
        emit h.power.didWake();
        h.nextTurn();
        QCOMPARE(h.triggers.size(), 1);
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180}));
    }

    void refreshRunningWhenPauseComesFinishesNormally()
    {
        Harness h;
        h.refreshDuration = 5s;
        h.scheduler->start();
        emit h.power.willSleep();
        // The pause leaves the refresh's token alone, so the refresh reaches its full five
        // seconds.
        h.clock.advance(5s);
        QCOMPARE(h.cancelledRefreshes, 0);
        // That pass's sleep is an ordinary one, then the paused passes begin.
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180}));
        // When the ordinary sleep runs out, the loop sees the pause flag and takes the day-long
        // sleep in place of a refresh.
        h.clock.advance(180s);
        QCOMPARE(h.schedulerSleeps(), (QList<qint64>{180, 86400}));
    }

    void stopDuringRefreshCancelsItAndEndsTheLoop()
    {
        Harness h;
        h.results = {false, false};
        h.refreshDuration = 5s;
        h.scheduler->start();
        h.clock.advance(5s);
        QCOMPARE(h.scheduler->consecutiveFailures(), 1);
        h.clock.advance(180s); // second refresh starts
        QCOMPARE(h.triggers.size(), 2);
        h.scheduler->stop();
        QCOMPARE(h.cancelledRefreshes, 1);
        // The cancelled refresh answered true, yet the count stays at 1: a pass ended by stop() is
        // not scored as a success.
        QCOMPARE(h.scheduler->consecutiveFailures(), 1);
        QCOMPARE(h.clock.pendingSleepers(), 0);
        QVERIFY(!h.scheduler->isRunning());
        // Longer than both the interval and the day-long paused sleep, so a loop still alive in
        // either state would show itself.
        h.clock.advance(100000s);
        QCOMPARE(h.triggers.size(), 2);
        // It can run again.
        h.scheduler->start();
        QCOMPARE(h.triggers.last(), PollTrigger::started);
    }

    void destroyingTheSchedulerEndsEverything()
    {
        Harness h;
        h.refreshDuration = 5s;
        h.scheduler->start();
        h.scheduler.reset();
        // The counter lives in the harness, so it can still be read after the scheduler is gone.
        QCOMPARE(h.cancelledRefreshes, 1);
        QCOMPARE(h.clock.pendingSleepers(), 0);
    }

    void dbusNoticesPauseAndResumeARealScheduler()
    {
        QDBusConnection listener = QDBusConnection::sessionBus();
        if (!listener.isConnected())
            QSKIP("no session bus (run through scripts/test)");
        // A fake logind and screensaver on their own connection of the private test bus.
        QDBusConnection fake = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-services");
        QVERIFY(fake.isConnected());
        // The names are owned by this connection, which also sends the signals below, so those
        // come from the services' real owner.
        QVERIFY(fake.registerService("org.freedesktop.login1"));
        QVERIFY(fake.registerService("org.freedesktop.ScreenSaver"));

        test::FakeClock clock;
        // One connection serves as both arguments, so the logind signals are heard on the test's
        // session bus too.
        DBusPowerEvents events(listener, listener);
        QVERIFY(events.listensForMachineSleep());
        QVERIFY(events.listensForScreenSleep());
        QList<PollTrigger> triggers;
        PollScheduler scheduler([] { return 180.0; },
                                [&triggers](PollTrigger t, CancelToken) {
                                    triggers.append(t);
                                    return []() -> QCoro::Task<bool> { co_return true; }();
                                },
                                clock, &events);
        scheduler.start();

        auto send = [&](const char *path, const char *iface, const char *name, bool value) {
            QDBusMessage message = QDBusMessage::createSignal(path, iface, name);
            message << value;
            QVERIFY(fake.send(message));
        };
        // PrepareForSleep carries true before the machine sleeps and false after it wakes, so one
        // signal name covers both directions.
        send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", true);
        QTRY_VERIFY(scheduler.isPaused());
        send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", false);
        QTRY_VERIFY(!scheduler.isPaused());
        QTRY_COMPARE(triggers, (QList<PollTrigger>{PollTrigger::started, PollTrigger::wake}));

        send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", true);
        QTRY_VERIFY(scheduler.isPaused());
        send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", false);
        QTRY_VERIFY(!scheduler.isPaused());
        QTRY_COMPARE(triggers.last(), PollTrigger::screensWake);

        // A look-alike signal from a connection that does not own the service is ignored.
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        // Path, interface and member equal those of the accepted signal; the sending connection is
        // what differs.
        QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                         "org.freedesktop.login1.Manager", "PrepareForSleep");
        forged << true;
        QVERIFY(impostor.send(forged));
        // Nothing arriving can't be waited for as a condition, so the event loop runs for a fixed
        // time in which a wrong pause would appear.
        QTest::qWait(200);
        QVERIFY(!scheduler.isPaused());
        scheduler.stop();
        QDBusConnection::disconnectFromBus("impostor");
        QDBusConnection::disconnectFromBus("fake-services");
    }

    void continuousSleepOnTheRealClock()
    {
        SystemClock clock;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(QCoro::waitFor(clock.sleepContinuous(60ms, CancelToken())));
        // elapsed() gives whole milliseconds, so the bound allows one less than the 60 asked for.
        QVERIFY(timer.elapsed() >= 59);
        CancelToken token;
        // The lambda holds a copy of the token; cancelling the copy ends the sleep that was given
        // the original, since copies share their state.
        QTimer::singleShot(20ms, [token] { token.cancel(); });
        timer.restart();
        QVERIFY(!QCoro::waitFor(clock.sleepContinuous(10s, token)));
        // Far below the ten seconds asked for, with ample room for a slow machine: the cancel
        // ended the sleep, not the timeout.
        QVERIFY(timer.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(PollSchedulerTest)
#include "tst_pollscheduler.moc"
