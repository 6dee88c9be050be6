/*
 * Checks record matching and three mutations of CommuteHistorySnapshot through table-driven Qt
 * tests. Each `_data` slot lists rows, and Qt runs the slot of the same name once per row. The
 * helpers build records with a chosen number of samples. Each mutation test copies the snapshot,
 * makes one call and compares the outcome with that copy, so a call that reports no change must
 * leave the snapshot equal to what it was. Where a completed record may be replaced, a string in
 * the row says which part of the copy it should equal.
 */
#include "model/CommuteHistorySnapshot.h"

#include <QtTest>

using namespace tolvane;

namespace {

const QDateTime kStart(QDate(2025, 3, 4), QTime(7, 0), Qt::UTC);
// 9000 seconds make the window 07:00 to 09:30 UTC.
const QDateTime kEnd = kStart.addSecs(9000);
const CommuteWindow kWindow{CommuteWindowSlot::morning, kStart, kEnd};

// Samples differ only in their time, so a sample's position in a record follows from its
// timestamp.
CommuteSample sampleAt(const QDateTime &at)
{
    return {at, 1500, 1620, TrafficMood::clear, QStringLiteral("via Elm")};
}

// Samples fall one minute apart, the first a minute after the window starts: two samples in
// kWindow lie at 07:01 and 07:02. Zero gives a record with an empty list, a case the snapshot
// treats differently from having no record.
CommuteWindowRecord record(const CommuteWindow &window, CommuteDirection direction, int samples)
{
    CommuteWindowRecord result{window, direction, 180, {}, {}, {}};
    for (int i = 0; i < samples; ++i)
        result.samples.append(sampleAt(window.start.addSecs(60 * (i + 1))));
    return result;
}

// An earlier completed record, to see whether an operation replaces it or leaves it alone.
CommuteWindowRecord earlierRecord()
{
    // This is 16:00 to 19:00 UTC on the day before kWindow. Slot, times and direction all differ
    // from the active record, so the two can't be mistaken for each other in a comparison.
    const CommuteWindow window{CommuteWindowSlot::evening, kStart.addDays(-1).addSecs(32400),
                               kStart.addDays(-1).addSecs(43200)};
    return record(window, CommuteDirection::toHome, 2);
}

// An earlier completed record plus, unless `samples` is negative, an active morning record.
CommuteHistorySnapshot withActiveRecord(int samples)
{
    CommuteHistorySnapshot snapshot;
    snapshot.lastCompletedRecord = earlierRecord();
    // Zero still creates an active record, only an empty one.
    if (samples >= 0)
        snapshot.activeRecord = record(kWindow, CommuteDirection::toWork, samples);
    return snapshot;
}

} // namespace

class CommuteHistorySnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void matches_data()
    {
        QTest::addColumn<CommuteWindow>("other");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << kWindow << int(CommuteDirection::toWork) << true;
        QTest::newRow("other direction") << kWindow << int(CommuteDirection::toHome) << false;
        QTest::newRow("other slot") << CommuteWindow{CommuteWindowSlot::evening, kStart, kEnd}
                                    << int(CommuteDirection::toWork) << false;
        // The start must agree to the millisecond, not merely to the second or minute.
        QTest::newRow("start a millisecond later")
            << CommuteWindow{CommuteWindowSlot::morning, kStart.addMSecs(1), kEnd}
            << int(CommuteDirection::toWork) << false;
        QTest::newRow("other end") << CommuteWindow{CommuteWindowSlot::morning, kStart, kEnd.addSecs(1)}
                                   << int(CommuteDirection::toWork) << false;
        // The offset changes how the time is written, not the instant: 08:00+01:00 is 07:00 UTC.
        // QDateTime compares instants, so this window still matches.
        QTest::newRow("same instants in another zone")
            << CommuteWindow{CommuteWindowSlot::morning, kStart.toOffsetFromUtc(3600),
                             kEnd.toOffsetFromUtc(3600)}
            << int(CommuteDirection::toWork) << true;
    }
    void matches()
    {
        QFETCH(CommuteWindow, other);
        QFETCH(int, direction);
        QFETCH(bool, matches);
        QCOMPARE(record(kWindow, CommuteDirection::toWork, 1).matches(other, CommuteDirection(direction)),
                 matches);
    }

    void closeWindowIfEnded_data()
    {
        QTest::addColumn<int>("samples"); // -1: no active record
        QTest::addColumn<qint64>("afterEndMs");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("last"); // "earlier", "closed"
        QTest::newRow("no active record") << -1 << qint64(1000) << false << "earlier";
        // The end instant still belongs to the window. Closing needs a time strictly later, as the
        // row one millisecond after shows.
        QTest::newRow("at the end instant") << 2 << qint64(0) << false << "earlier";
        QTest::newRow("before the end") << 2 << qint64(-1000) << false << "earlier";
        QTest::newRow("a millisecond after") << 2 << qint64(1) << true << "closed";
        QTest::newRow("one second after, with samples") << 2 << qint64(1000) << true << "closed";
        // An empty record is removed from the active place but not kept as completed, so it can't
        // push out the earlier record that has data.
        QTest::newRow("one second after, no samples") << 0 << qint64(1000) << true << "earlier";
    }
    void closeWindowIfEnded()
    {
        QFETCH(int, samples);
        QFETCH(qint64, afterEndMs);
        QFETCH(bool, changed);
        QFETCH(QString, last);

        CommuteHistorySnapshot snapshot = withActiveRecord(samples);
        // The copy must be taken before the call, because the closed record is later looked up in
        // it.
        const CommuteHistorySnapshot before = snapshot;

        QCOMPARE(snapshot.closeWindowIfEnded(kEnd.addMSecs(afterEndMs)), changed);
        if (!changed) {
            QCOMPARE(snapshot, before);
            return;
        }
        QVERIFY(!snapshot.activeRecord);
        // Both sides are optionals, so this covers presence as well as the record's contents,
        // samples included.
        QCOMPARE(snapshot.lastCompletedRecord,
                 last == "closed" ? before.activeRecord : before.lastCompletedRecord);
    }

    void dropExpiredCompletedRecord_data()
    {
        QTest::addColumn<int>("samples");  // -1: no completed record
        QTest::addColumn<qint64>("ageMs"); // since the last sample
        QTest::addColumn<bool>("dropped");
        QTest::newRow("none") << -1 << qint64(10) * 86'400'000 << false;
        // The limit is 86,400,000 ms and is itself still allowed. With two samples the age runs
        // from 07:02; counted from the first, at 07:01, this row would be a minute over the limit
        // and be dropped.
        QTest::newRow("exactly a day old") << 2 << qint64(86'400'000) << false;
        QTest::newRow("a day and a millisecond") << 2 << qint64(86'400'001) << true;
        QTest::newRow("a day and a second") << 2 << qint64(86'401'000) << true;
        QTest::newRow("fresh") << 2 << qint64(0) << false;
        // With no sample there is no time to measure age from, so even 100 days don't expire the
        // record. The test then counts from kEnd instead.
        QTest::newRow("without samples, never") << 0 << qint64(100) * 86'400'000 << false;
    }
    void dropExpiredCompletedRecord()
    {
        QFETCH(int, samples);
        QFETCH(qint64, ageMs);
        QFETCH(bool, dropped);

        CommuteHistorySnapshot snapshot;
        if (samples >= 0)
            snapshot.lastCompletedRecord = record(kWindow, CommuteDirection::toWork, samples);
        const CommuteHistorySnapshot before = snapshot;
        // The first sample is older: only the last one counts.
        const QDateTime lastAt = samples > 0 ? snapshot.lastCompletedRecord->samples.last().at : kEnd;

        QCOMPARE(snapshot.dropExpiredCompletedRecord(lastAt.addMSecs(ageMs)), dropped);
        if (dropped)
            QVERIFY(!snapshot.lastCompletedRecord);
        else
            QCOMPARE(snapshot, before);
    }

    void ensureActiveRecord_data()
    {
        QTest::addColumn<int>("samples"); // of the existing active record; -1: none
        QTest::addColumn<CommuteWindow>("window");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("last"); // "earlier", "retired"
        const int toWork = int(CommuteDirection::toWork);
        const int toHome = int(CommuteDirection::toHome);
        QTest::newRow("none yet") << -1 << kWindow << toWork << true << "earlier";
        QTest::newRow("matching") << 3 << kWindow << toWork << false << "earlier";
        // The active record has samples, so it moves to the completed place and replaces the
        // earlier one.
        QTest::newRow("other direction, with samples") << 3 << kWindow << toHome << true << "retired";
        // The empty active record is discarded when the new one opens, and the earlier completed
        // record stays.
        QTest::newRow("other direction, no samples") << 0 << kWindow << toHome << true << "earlier";
        // Slot and direction are unchanged, but a window a day later is a different window, and
        // one sample is enough for the old record to be retired.
        QTest::newRow("next day's window")
            << 1 << CommuteWindow{CommuteWindowSlot::morning, kStart.addDays(1), kEnd.addDays(1)} << toWork
            << true << "retired";
    }
    void ensureActiveRecord()
    {
        QFETCH(int, samples);
        QFETCH(CommuteWindow, window);
        QFETCH(int, direction);
        QFETCH(bool, opened);
        QFETCH(QString, last);

        CommuteHistorySnapshot snapshot = withActiveRecord(samples);
        const CommuteHistorySnapshot before = snapshot;

        // A different interval never updates an existing record.
        QCOMPARE(snapshot.ensureActiveRecord(window, CommuteDirection(direction), 600), opened);
        if (!opened) {
            QCOMPARE(snapshot, before);
            QCOMPARE(snapshot.activeRecord->pollingInterval, 180.0);
            return;
        }
        // A newly opened record takes the requested window, direction and interval of 600, and
        // starts with its other fields empty, so no samples carry over from the record it
        // replaces.
        QCOMPARE(snapshot.activeRecord,
                 (CommuteWindowRecord{window, CommuteDirection(direction), 600, {}, {}, {}}));
        QCOMPARE(snapshot.lastCompletedRecord,
                 last == "retired" ? before.activeRecord : before.lastCompletedRecord);
    }
};

// The test class is defined in this source file, so its moc output has to be included after it.
// Without that the meta-object for Q_OBJECT would be undefined.
QTEST_GUILESS_MAIN(CommuteHistorySnapshotTest)
#include "tst_commutehistorysnapshot.moc"
