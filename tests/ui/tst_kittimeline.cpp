/*
 * Checks the timing helpers of the kit without waiting on real time: a coalescer that folds many
 * requests into one deferred refresh, a timeline that ticks at a fixed interval, and animations
 * that can be switched off. The coalescer tests count refreshes around explicit processEvents
 * calls, which stand for turns of the event loop. The timeline tests move a fake clock by hand and
 * also count its pending sleepers, which shows whether a wait was left behind. The last test alone
 * switches animations on, sets the animation's time itself and switches them off again.
 */
#include "platform/system/RunEnvironment.h"
#include "support/FakeClock.h"
#include "ui/kit/Animation.h"
#include "ui/kit/PeriodicTimeline.h"
#include "ui/kit/RedrawCoalescer.h"

#include <QtTest>
#include <QVariantAnimation>

using namespace std::chrono_literals;
using namespace tolvane;

namespace {

// It needs a real Qt property because animateProperty finds its target by the name "level"; the
// notify signal doubles as something for the coalescer to watch.
class Probe : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
public:
    double level() const { return m_level; }
    void setLevel(double level)
    {
        m_level = level;
        // The signal goes out even when the value is unchanged, so the first setLevel(0) in the
        // coalescer test counts as a request too.
        emit levelChanged();
    }
signals:
    void levelChanged();

private:
    double m_level = 0;
};

} // namespace

class KitTimelineTest : public QObject {
    Q_OBJECT
private slots:
    void coalescerFoldsOneTurnIntoOneRefresh()
    {
        int refreshes = 0;
        RedrawCoalescer coalescer([&] { ++refreshes; });
        Probe probe;
        coalescer.watch(&probe, &Probe::levelChanged);
        for (int i = 0; i < 5; ++i)
            probe.setLevel(i);
        // With the five signals this makes six requests in one turn, and none of them may refresh
        // synchronously.
        coalescer.request();
        QCOMPARE(refreshes, 0);
        QVERIFY(coalescer.isPending());
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 1);
        QVERIFY(!coalescer.isPending());
        // A second turn shows that the folded requests left nothing queued behind them.
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 1);
        probe.setLevel(9);
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 2);
    }

    void coalescerFlushRunsAPendingRefreshOnce()
    {
        int refreshes = 0;
        RedrawCoalescer coalescer([&] { ++refreshes; });
        coalescer.flush();
        QCOMPARE(refreshes, 0);
        coalescer.request();
        coalescer.flush();
        QCOMPARE(refreshes, 1);
        // The flush has to use up the pending request, or this turn would refresh a second time.
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 1);
    }

    void coalescerRefreshThatChangesStateAsksAgain()
    {
        int refreshes = 0;
        // The callback reaches the coalescer through this pointer, which must be set before the
        // first request is served.
        RedrawCoalescer *self = nullptr;
        RedrawCoalescer coalescer([&] {
            // Only the first refresh asks again; without the condition each refresh would request
            // another one.
            if (++refreshes == 1)
                self->request();
        });
        self = &coalescer;
        coalescer.request();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 2);
    }

    void timelineTicksEveryInterval()
    {
        test::FakeClock clock;
        const QDateTime start = clock.now();
        PeriodicTimeline timeline(clock, 60s);
        QList<QDateTime> ticks;
        connect(&timeline, &PeriodicTimeline::tick, this, [&](const QDateTime &now) { ticks << now; });
        timeline.start();
        QVERIFY(timeline.isRunning());
        clock.advance(59s);
        QVERIFY(ticks.isEmpty());
        clock.advance(1s);
        QCOMPARE(ticks, QList<QDateTime>{start.addSecs(60)});
        // One jump across three intervals must give three ticks, at 120, 180 and 240 seconds, not
        // a single late one.
        clock.advance(180s);
        QCOMPARE(ticks.size(), 4);
        QCOMPARE(ticks.last(), start.addSecs(240));
        timeline.stop();
        QVERIFY(!timeline.isRunning());
        clock.advance(600s);
        QCOMPARE(ticks.size(), 4);
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void timelineRestartCountsFromTheRestart()
    {
        test::FakeClock clock;
        PeriodicTimeline timeline(clock, 60s);
        int ticks = 0;
        connect(&timeline, &PeriodicTimeline::tick, this, [&] { ++ticks; });
        timeline.start();
        clock.advance(30s);
        // Restarting at 30 s drops the old due time of 60 s: the next 59 s end at 89 s without a
        // tick, and the tick comes at 90 s.
        timeline.start();
        clock.advance(59s);
        QCOMPARE(ticks, 0);
        clock.advance(1s);
        QCOMPARE(ticks, 1);
        QCOMPARE(clock.pendingSleepers(), 1);
    }

    void timelineDeletedWhileWaitingOrFromItsTick()
    {
        test::FakeClock clock;
        {
            PeriodicTimeline timeline(clock, 60s);
            timeline.start();
            QCOMPARE(clock.pendingSleepers(), 1);
        }
        // The timeline died with the block above while it was waiting, and its sleeper must go
        // with it.
        QCOMPARE(clock.pendingSleepers(), 0);
        clock.advance(120s);

        auto *timeline = new PeriodicTimeline(clock, 10s);
        int ticks = 0;
        connect(timeline, &PeriodicTimeline::tick, this, [&] {
            ++ticks;
            delete timeline;
        });
        timeline->start();
        // The jump covers due times at 10, 20 and 30 s, but the first tick deletes its own sender,
        // so nothing may touch the timeline after that.
        clock.advance(35s);
        QCOMPARE(ticks, 1);
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void animationsAreOffInTests()
    {
        QVERIFY(RunEnvironment::isTestRun());
        QVERIFY(!Animation::enabled());
        Probe probe;
        // With animations off there is no object to return, and the end value is already in place
        // when the call returns.
        QVERIFY(animateProperty(&probe, "level", 5.0, Animation::spring()) == nullptr);
        QCOMPARE(probe.level(), 5.0);
        double applied = 0;
        QVERIFY(animateValue(&probe, 0, 3, Animation::easeInOut(), [&](double v) { applied = v; }) ==
                nullptr);
        QCOMPARE(applied, 3.0);
    }

    void curves_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("bouncy spring") << 0 << true;
        QTest::newRow("critical spring") << 1 << false;
        QTest::newRow("overdamped spring") << 2 << false;
        QTest::newRow("ease in") << 3 << false;
        QTest::newRow("ease out") << 4 << false;
        QTest::newRow("ease in out") << 5 << false;
        QTest::newRow("linear") << 6 << false;
    }
    void curves()
    {
        QFETCH(int, kind);
        QFETCH(bool, overshoots);
        // The "kind" column is an index into this array, so the rows and the array must keep the
        // same order.
        const Animation animations[] = {Animation::spring(0.5, 0.5), Animation::spring(0.5, 1.0),
                                        Animation::spring(0.5, 2.0), Animation::easeIn(0.2),
                                        Animation::easeOut(0.2),     Animation::easeInOut(0.2),
                                        Animation::linear(0.2)};
        const Animation &animation = animations[kind];
        QCOMPARE(animation.progress(0), 0.0);
        QCOMPARE(animation.progress(1), 1.0);
        QVERIFY(animation.duration() > 0ms);
        QVERIFY(animation.duration() <= 10s);
        double highest = 0;
        double previous = 0;
        bool monotonic = true;
        for (int i = 1; i <= 100; ++i) {
            const double value = animation.progress(i / 100.0);
            highest = std::max(highest, value);
            // The small slack keeps rounding on a flat stretch from counting as a step back.
            monotonic = monotonic && value >= previous - 1e-9;
            previous = value;
        }
        QCOMPARE(highest > 1.0 + 1e-6, overshoots);
        // A curve that passes 1 has to come back to it, so overshooting and monotonic are
        // opposites here.
        QCOMPARE(monotonic, !overshoots);
        // Close to the end just before the end.
        QVERIFY(qAbs(animation.progress(0.999) - 1) < 0.02);
    }

    void easeDurationIsItsSeconds()
    {
        QCOMPARE(Animation::easeOut(0.25).duration(), 250ms);
        QCOMPARE(Animation::none().duration(), 0ms);
    }

    void enabledAnimationRunsToItsEnd()
    {
        Animation::setEnabled(true);
        Probe probe;
        QVariantAnimation *first = animateProperty(&probe, "level", 10.0, Animation::linear(0.2));
        QVERIFY(first);
        // Halfway through a linear 200 ms run from 0 to 10 the level is 5.
        first->setCurrentTime(100);
        QCOMPARE(probe.level(), 5.0);
        // A new animation of the same property replaces the running one, from where it stands.
        QVariantAnimation *second = animateProperty(&probe, "level", 0.0, Animation::linear(0.2));
        QVERIFY(second && second != first);
        // The first animation is still read after its replacement, so replacing it must stop it
        // without destroying it on the spot.
        QCOMPARE(first->state(), QAbstractAnimation::Stopped);
        second->setCurrentTime(200);
        QCOMPARE(probe.level(), 0.0);
        // The switch is static and shared by the whole process, so it is put back to the state the
        // other tests expect.
        Animation::setEnabled(false);
    }
};

QTEST_MAIN(KitTimelineTest)
#include "tst_kittimeline.moc"
