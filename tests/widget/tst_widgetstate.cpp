/*
 * Tests the two functions that drive the widget over time: CommuteChartData::state picks what to
 * show for a snapshot at a given moment, and timelineDates lists the moments at which that choice
 * has to be made again. Small helpers build windows, records and snapshots from second offsets, so
 * a row can be checked by plain arithmetic. The table rows pin single edges of each function. The
 * last test joins the two, walking random snapshots second by second to see that the listed
 * moments are enough.
 */
#include "WidgetStateText.h"

#include "model/LocalTime.h"
#include "widget/CommuteChartData.h"

#include <QtTest>

#include <random>

using namespace tolvane;
using State = CommuteWidgetState;

namespace {

// Every instant below is whole seconds from this one.
const QDateTime T0 = QDateTime(QDate(2025, 3, 4), QTime(7, 0), Qt::UTC);

// Negative offsets are fine and give instants before T0; the result stays in UTC.
QDateTime at(qint64 seconds)
{
    return T0.addSecs(seconds);
}

CommuteWindow window(CommuteWindowSlot slot, qint64 start, qint64 end)
{
    return {slot, at(start), at(end)};
}

CommuteWindow morning(qint64 start, qint64 end)
{
    return window(CommuteWindowSlot::morning, start, end);
}

CommuteWindow evening(qint64 start, qint64 end)
{
    return window(CommuteWindowSlot::evening, start, end);
}

// Builds a record whose direction follows from the slot: morning goes to work, anything else goes
// home. Samples are appended in the order given, without sorting, so callers pass ascending times
// to make the last one the newest.
CommuteWindowRecord record(const CommuteWindow &window, double pollingInterval,
                           QList<qint64> sampleTimes = {})
{
    CommuteWindowRecord result;
    result.window = window;
    result.direction =
        window.slot == CommuteWindowSlot::morning ? CommuteDirection::toWork : CommuteDirection::toHome;
    result.pollingInterval = pollingInterval;
    for (const qint64 time : sampleTimes)
        result.samples.append({at(time), 1500, 1400, TrafficMood::clear, QStringLiteral("via Elm St")});
    return result;
}

// The interval set here belongs to the snapshot and is independent of the one inside the active
// record. Rows that need the two to differ pass both.
CommuteHistorySnapshot snapshot(bool configured, std::optional<CommuteWindowRecord> active,
                                std::optional<CommuteWindowRecord> last = std::nullopt,
                                std::optional<CommuteWindow> next = std::nullopt,
                                double pollingInterval = 300)
{
    CommuteHistorySnapshot result;
    result.isConfigured = configured;
    result.activeRecord = std::move(active);
    result.lastCompletedRecord = std::move(last);
    result.nextWindow = std::move(next);
    result.pollingInterval = pollingInterval;
    return result;
}

} // namespace

class WidgetStateTest : public QObject {
    Q_OBJECT
private slots:
    void state_data()
    {
        QTest::addColumn<CommuteHistorySnapshot>("snapshot");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<State>("expected");

        // The active window: 0 .. 9000 s, polled every 300 s, sampled at 600 s.
        const CommuteWindowRecord sampled = record(morning(0, 9000), 300, {0, 300, 600});
        const CommuteWindowRecord empty = record(morning(0, 9000), 300);
        const CommuteWindowRecord yesterday = record(evening(-50000, -40000), 180, {-49000});

        QTest::newRow("the shared not-configured snapshot")
            << CommuteHistorySnapshot::notConfigured() << qint64(0) << State::notConfigured();
        // Being configured with nothing to show is off-window with both parts empty, a different
        // state from not configured.
        QTest::newRow("configured, nothing recorded, nothing scheduled")
            << snapshot(true, std::nullopt) << qint64(0) << State::offWindow(std::nullopt, std::nullopt);
        // Existing history outweighs the missing configuration.
        QTest::newRow("not configured but history: shown off-window")
            << snapshot(false, std::nullopt, yesterday) << qint64(0)
            << State::offWindow(std::nullopt, yesterday);
        QTest::newRow("not configured, active with samples: live")
            << snapshot(false, sampled) << qint64(700) << State::live(sampled, false);
        // The same snapshot shape as the row before, but with no sample the configured flag
        // decides.
        QTest::newRow("not configured, active without samples: not configured")
            << snapshot(false, empty) << qint64(0) << State::notConfigured();

        QTest::newRow("no samples at the window's start")
            << snapshot(true, empty) << qint64(0) << State::awaitingFirstSample(empty);
        // The newest sample lies 700 s ahead of this moment; a negative age counts as fresh.
        QTest::newRow("before the window's start: the start is not tested")
            << snapshot(true, sampled) << qint64(-100) << State::live(sampled, false);
        // The limit is three polling intervals, 3 * 300 = 900 s, and an age of exactly 900 s still
        // passes.
        QTest::newRow("three intervals old: fresh")
            << snapshot(true, sampled) << qint64(600 + 900) << State::live(sampled, false);
        QTest::newRow("one second more: stale")
            << snapshot(true, sampled) << qint64(600 + 901) << State::live(sampled, true);
        // The record allows 3 * 60 = 180 s, so 181 s is stale; the snapshot's 300 s would have
        // allowed 900 s.
        const CommuteWindowRecord quick = record(morning(0, 9000), 60, {600});
        QTest::newRow("stale by the record's own interval, not the snapshot's")
            << snapshot(true, quick, std::nullopt, std::nullopt, 300) << qint64(600 + 181)
            << State::live(quick, true);
        // The end belongs to the window. The sample is 8400 s old by then, hence stale.
        QTest::newRow("at the window's end: still live")
            << snapshot(true, sampled) << qint64(9000) << State::live(sampled, true);
        QTest::newRow("at the window's end, no sample: still awaiting")
            << snapshot(true, empty) << qint64(9000) << State::awaitingFirstSample(empty);
        // Both records could be last here; the active one starts at 0 and yesterday's at -50000,
        // so the later start wins.
        QTest::newRow("a second after the end: off-window with the active record as last")
            << snapshot(true, sampled, yesterday, evening(30000, 40000)) << qint64(9001)
            << State::offWindow(evening(30000, 40000), sampled);
        // A record without samples has nothing to show once its window is over, so it is passed
        // over although it starts later.
        QTest::newRow("ended empty window: the completed record is last")
            << snapshot(true, empty, yesterday) << qint64(9001) << State::offWindow(std::nullopt, yesterday);

        // This record is not in the snapshot: state() has to make it from the next window, taking
        // the direction from the slot and the interval from the snapshot, here 120 instead of the
        // helper's default.
        CommuteWindowRecord freshMorning = record(morning(30000, 39000), 120);
        QTest::newRow("next morning window begun: a fresh record toward work")
            << snapshot(true, std::nullopt, yesterday, morning(30000, 39000), 120) << qint64(35000)
            << State::awaitingFirstSample(freshMorning);
        CommuteWindowRecord freshEvening = record(evening(30000, 39000), 300);
        QTest::newRow("next evening window at its start: awaiting, toward home")
            << snapshot(true, sampled, std::nullopt, evening(30000, 39000)) << qint64(30000)
            << State::awaitingFirstSample(freshEvening);
        QTest::newRow("next evening window at its end: still awaiting")
            << snapshot(true, sampled, std::nullopt, evening(30000, 39000)) << qint64(39000)
            << State::awaitingFirstSample(freshEvening);
        QTest::newRow("next window one second ahead: off-window with next")
            << snapshot(true, sampled, std::nullopt, evening(30000, 39000)) << qint64(29999)
            << State::offWindow(evening(30000, 39000), sampled);
        // The end of the next window is inclusive too, so 39001 is the first second at which it is
        // gone.
        QTest::newRow("next window already over: dropped")
            << snapshot(true, sampled, std::nullopt, evening(30000, 39000)) << qint64(39001)
            << State::offWindow(std::nullopt, sampled);

        // Starts at 0 like the active record but ends earlier, so the two are unequal and a wrong
        // pick on the tie would show.
        const CommuteWindowRecord sameStart = record(morning(0, 5000), 300, {100});
        QTest::newRow("equal starts: the active record is last")
            << snapshot(true, sampled, sameStart) << qint64(9001) << State::offWindow(std::nullopt, sampled);
        const CommuteWindowRecord later = record(evening(20000, 25000), 300, {20100});
        QTest::newRow("the later start is last, whichever record it is")
            << snapshot(true, sampled, later) << qint64(26000) << State::offWindow(std::nullopt, later);
    }

    void state()
    {
        QFETCH(CommuteHistorySnapshot, snapshot);
        QFETCH(qint64, now);
        QFETCH(State, expected);
        QCOMPARE(CommuteChartData::state(snapshot, at(now)), expected);
    }

    // Expected lists start with now, followed by the boundaries still ahead in ascending order. A
    // boundary's entry lies one second after it, since the ends and the freshness limit are
    // themselves inclusive.
    void timelineDates_data()
    {
        QTest::addColumn<CommuteHistorySnapshot>("snapshot");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<QDateTime>>("expected");

        const CommuteWindowRecord sampled = record(morning(0, 9000), 300, {600});
        const CommuteWindow next = evening(30000, 39000);

        QTest::newRow("not configured: now alone")
            << CommuteHistorySnapshot::notConfigured() << at(0) << QList<QDateTime>{at(0)};
        // The stale entry is 600 + 3 * 300 + 1 = 1501; the others are the active end, the next
        // start and the next end, each plus one.
        QTest::newRow("every boundary ahead")
            << snapshot(true, sampled, std::nullopt, next) << at(700)
            << QList<QDateTime>{at(700), at(1501), at(9001), at(30001), at(39001)};
        // Now falls exactly on the stale entry, which must not appear a second time.
        QTest::newRow("stale moment passed") << snapshot(true, sampled, std::nullopt, next) << at(1501)
                                             << QList<QDateTime>{at(1501), at(9001), at(30001), at(39001)};
        QTest::newRow("active window over, next begun")
            << snapshot(true, sampled, std::nullopt, next) << at(30001)
            << QList<QDateTime>{at(30001), at(39001)};
        QTest::newRow("everything behind")
            << snapshot(true, sampled, std::nullopt, next) << at(39001) << QList<QDateTime>{at(39001)};
        QTest::newRow("no samples: no stale moment")
            << snapshot(true, record(morning(0, 9000), 300)) << at(0) << QList<QDateTime>{at(0), at(9001)};
        // Both sums meet: 600 + 900 + 1 for the sample and 1500 + 1 for the end.
        QTest::newRow("stale moment on the window's end: listed once")
            << snapshot(true, record(morning(0, 1500), 300, {600})) << at(700)
            << QList<QDateTime>{at(700), at(1501)};
        QTest::newRow("next window starts as the active one ends: listed once")
            << snapshot(true, record(morning(0, 9000), 300), std::nullopt, morning(9000, 12000)) << at(0)
            << QList<QDateTime>{at(0), at(9001), at(12001)};

        // The boundaries are instants: a daylight-saving jump in between moves no entry.
        const QTimeZone berlin("Europe/Berlin");
        // Turns Berlin wall-clock times on the day of the jump into UTC, where 01:59:59 is
        // followed directly by 03:00:00 local time.
        const auto local = [&](int hour, int minute, int second = 0) {
            return makeLocalDateTime(QDate(2025, 3, 30), QTime(hour, minute, second), berlin).toUTC();
        };
        // The empty window is a placeholder, replaced below along with the samples; the helper
        // supplies the direction and the interval.
        CommuteWindowRecord overJump = record(morning(0, 0), 60);
        overJump.window = {CommuteWindowSlot::morning, local(1, 30), local(3, 30)};
        overJump.samples = {{local(1, 58), 1500, 1400, TrafficMood::clear, QStringLiteral("via Elm St")}};
        // The sample at 01:58 goes stale after 3 * 60 + 1 = 181 s, which the clock shows as
        // 03:01:01. Adding to the wall-clock time instead would land in the hour that does not
        // exist.
        QTest::newRow("across the spring-forward hour")
            << snapshot(true, overJump) << local(1, 59)
            << QList<QDateTime>{local(1, 59), local(3, 1, 1), local(3, 30, 1)};
    }

    void timelineDates()
    {
        QFETCH(CommuteHistorySnapshot, snapshot);
        QFETCH(QDateTime, now);
        QFETCH(QList<QDateTime>, expected);
        QCOMPARE(CommuteChartData::timelineDates(snapshot, now), expected);
    }

    // A damaged interval far beyond any date gives no boundary instead of a wrapped-around one.
    void unreachableStaleMomentIsLeftOut()
    {
        CommuteWindowRecord active = record(morning(0, 9000), 1e300, {600});
        QCOMPARE(CommuteChartData::timelineDates(snapshot(true, active), at(700)),
                 (QList<QDateTime>{at(700), at(9001)}));
        // The sample is 100 s old, far below the huge limit, so the state must still come out
        // fresh.
        QCOMPARE(CommuteChartData::state(snapshot(true, active), at(700)), State::live(active, false));
    }

    // One timeline carries the widget without a reload of its own: at every second the entry shown
    // has the state of that moment, or the very next entry, one second later, has it (a window's
    // start already counts as begun, its entry lies a second after).
    void stateChangesOnlyAtTimelineDates()
    {
        // A fixed seed repeats the same rounds on every run with the same standard library, so a
        // failure can be reproduced.
        std::mt19937 random(20250304);
        const auto uniform = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        for (int round = 0; round < 300; ++round) {
            const int interval = uniform(1, 40);
            std::optional<CommuteWindowRecord> active;
            // True for three of the four possible draws, so about a quarter of the rounds have no
            // active record.
            if (uniform(0, 3) > 0) {
                const int start = uniform(-200, 200);
                QList<qint64> samples;
                const int count = uniform(0, 4);
                // The loop ends on the sample count, not on time, so samples may fall after the
                // window's end. Steps reach 3 * interval + 5, which lets some gaps exceed the
                // freshness limit.
                for (int t = start + uniform(0, 60); samples.size() < count;
                     t += uniform(1, 3 * interval + 5))
                    samples.append(t);
                active = record(morning(start, start + uniform(0, 300)), interval, samples);
            }
            // Drawn independently of the active window, so the two may overlap, touch or come in
            // reverse order.
            std::optional<CommuteWindow> next;
            if (uniform(0, 3) > 0) {
                const int start = uniform(-100, 500);
                next = evening(start, start + uniform(0, 200));
            }
            const CommuteHistorySnapshot subject =
                snapshot(uniform(0, 1) == 1, active, std::nullopt, next, interval);
            const QDateTime now = at(uniform(-150, 350));

            const QList<QDateTime> dates = CommuteChartData::timelineDates(subject, now);
            QCOMPARE(dates.first(), now);
            QVERIFY(std::is_sorted(dates.begin(), dates.end()));
            // With the sorted check above, no equal neighbours means strictly ascending, which the
            // walk below relies on.
            QVERIFY(std::adjacent_find(dates.begin(), dates.end()) == dates.end());
            // At most now, the stale moment, the active end, the next start and the next end.
            QVERIFY(dates.size() <= 5);
            qsizetype current = 0;
            // Holds the state computed at the current entry's own time and changes only when the
            // walk reaches the next entry, as a widget drawn from the timeline would.
            State shown = CommuteChartData::state(subject, now);
            // The latest possible boundary entry is at 756 s and the earliest now at -150 s, so
            // 1200 s pass every entry.
            for (QDateTime t = now; t <= now.addSecs(1200); t = t.addSecs(1)) {
                if (current + 1 < dates.size() && dates[current + 1] == t) {
                    ++current;
                    shown = CommuteChartData::state(subject, t);
                }
                const State actual = CommuteChartData::state(subject, t);
                // For a next window starting at 100, state() already counts it as begun at 100
                // while its entry is at 101. That one second is accepted, provided the coming
                // entry has the very state expected now.
                const bool nextEntryCatchesUp =
                    current + 1 < dates.size() && dates[current + 1] == t.addSecs(1) &&
                    CommuteChartData::state(subject, dates[current + 1]) == actual;
                // Reached only on a real mismatch, so this QCOMPARE fails, reports both states and
                // ends the test.
                if (actual != shown && !nextEntryCatchesUp)
                    QCOMPARE(actual, shown);
            }
        }
    }
};

QTEST_GUILESS_MAIN(WidgetStateTest)
#include "tst_widgetstate.moc"
