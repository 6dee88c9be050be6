/*
 * Tests how a commute recorder turns schedule updates and route results into a snapshot held in
 * memory, a JSON file and a widget reload. A test feeds the recorder with fixed times, waits for
 * the background file queue, then compares the memory state, the decoded file and the reloads that
 * were asked for. Tests that touch the disk work in temporary folders of their own, but the file
 * queue is shared by the whole process, so reading a file before waitForWrites would race with it.
 * Two tests start helper programs, to cover the exit of a writing process and a reader running at
 * the same time as the writes.
 */
#include "engine/CommuteHistoryRecorder.h"
#include "logging/DiagnosticsService.h"
#include "model/BoundedText.h"
#include "model/CommuteHistoryCodec.h"
#include "model/CommuteWidgetKind.h"
#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/RunEnvironment.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeWidgetCenter.h"

#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tolvane;

namespace {

// Serves both as the expected entry in the list of reloads and as the source of the stamp file's
// name.
const QString kKind = QString::fromLatin1(kCommuteWidgetKind);
const QDateTime kStart(QDate(2025, 3, 4), QTime(7, 0), Qt::UTC);
// Runs from 07:00 to 09:30 UTC, since 9000 seconds are two and a half hours.
const CommuteWindow kWindow{CommuteWindowSlot::morning, kStart, kStart.addSecs(9000)};
// Runs from 16:00 to 19:00 on the same day: 32400 seconds are nine hours after 07:00 and 43200 are
// twelve. It doesn't overlap the morning window, so it can stand as the next one.
const CommuteWindow kEvening{CommuteWindowSlot::evening, kStart.addSecs(32400), kStart.addSecs(43200)};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The name doubles as the id, so routes with different names are also different by id.
Route makeRoute(const QString &name, double travelTime, double normalTravelTime)
{
    Route route;
    route.id = name;
    route.name = name;
    route.travelTime = travelTime;
    route.normalTravelTime = normalTravelTime;
    route.distance = 20000;
    return route;
}

TrafficIncident makeIncident(IncidentType type, const QString &description, IncidentSeverity severity)
{
    TrafficIncident incident;
    incident.type = type;
    incident.description = description;
    incident.severity = severity;
    return incident;
}

// Route i takes 1500 + 60 * i seconds against a normal 1620, so the first three are 120, 60 and 0
// seconds faster than normal. Incidents alternate between accident and construction, starting with
// an accident. The numbers in the names let a test check which entries were kept and in what
// order; expected values elsewhere are worked out from these figures.
RouteResult resultWith(int routes, int incidents = 0)
{
    RouteResult result;
    for (int i = 0; i < routes; ++i)
        result.routes.append(makeRoute(QStringLiteral("route %1").arg(i), 1500 + 60 * i, 1620));
    for (int i = 0; i < incidents; ++i)
        result.incidents.append(makeIncident(i % 2 ? IncidentType::construction : IncidentType::accident,
                                             QStringLiteral("incident %1").arg(i), IncidentSeverity::major));
    return result;
}

// What `log` recorded, one line each: "<level> <category> <message>" (metadata left out).
QStringList described(const DiagnosticsRecorder &log)
{
    // Level and category come from the breadcrumb's data, while its other entries, such as a count
    // or a field name, are dropped. Tests that care about those look at the data or at lines() as
    // well.
    QStringList result;
    for (const DiagnosticsRecorder::Breadcrumb &crumb : log.breadcrumbs)
        result.append(crumb.data.value("level").toString() + u' ' + crumb.data.value("category").toString() +
                      u' ' + crumb.message);
    return result;
}

// A container folder of its own and a recorder on it.
struct Fixture {
    // The order of these members matters: the folder must exist before the recorder is built on
    // its path, and the widget center before it is handed to the recorder. Destruction runs the
    // other way, so the recorder goes first and the folder last.
    QTemporaryDir container;
    test::FakeWidgetCenter widgets;
    CommuteHistoryRecorder recorder{CommuteHistoryStore(container.path()), widgets};

    QString path() const { return container.filePath(QString::fromLatin1(CommuteHistoryCodec::fileName)); }
    // Waits for queued writes first; otherwise a file still on its way would pass for one that was
    // never written.
    bool exists() const
    {
        CommuteHistoryRecorder::waitForWrites();
        return QFile::exists(path());
    }
    // Gives the state as another program would find it, after the queue has drained. It is meant
    // for places where a valid snapshot must be there: a file that can't be opened ends the whole
    // test run, and the decoded result is dereferenced directly.
    CommuteHistorySnapshot onDisk() const
    {
        CommuteHistoryRecorder::waitForWrites();
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no snapshot file");
        return *CommuteHistoryCodec::decode(file.readAll());
    }
    // Drains the queue before writing, so that an earlier save can't land on top of these bytes.
    // The file is closed when the function returns, which also flushes it.
    void writeRaw(const QByteArray &bytes) const
    {
        CommuteHistoryRecorder::waitForWrites();
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
    }
    // Ages the file so that any later write shows in its modification time.
    static void backdate(const QString &path)
    {
        // Setting a file time needs an open file. ReadWrite leaves the content alone, where
        // WriteOnly by itself would truncate it.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
                              QFileDevice::FileModificationTime))
            qFatal("cannot backdate %s", qPrintable(path));
    }
};

// Builds a new QFileInfo on each call, because one that is kept caches what it read and could miss
// a later write.
QDateTime modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// test of the same name, which then runs once per row. A failed QVERIFY or QCOMPARE returns from
// the slot at once, so anything that must happen afterwards belongs in a destructor or a scope
// guard.
class CommuteHistoryRecorderTest : public QObject {
    Q_OBJECT
private slots:
    void sameScheduleTwiceWritesNothing()
    {
        QTemporaryDir container;
        // The stamp file center is used here instead of the fake one, so that a needless reload
        // shows as a changed modification time, just like a needless save.
        StampFileWidgetCenter widgets(container.path());
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container.path()), widgets);
        const QString file = container.filePath("current.json");
        const QString stamp = container.filePath(widgetReloadStampFileName(kKind));

        // Against an empty folder this is a change, so it creates both files that the rest of the
        // test watches.
        recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toWork, 300,
                                kStart.addSecs(10000));
        CommuteHistoryRecorder::waitForWrites();
        QVERIFY(QFile::exists(file));
        QVERIFY(QFile::exists(stamp));
        QCOMPARE(recorder.snapshot()->pollingInterval, 300.0);
        // With both files dated to the year 2000, a rewrite shows even if it comes within the same
        // tick of the file system's clock.
        Fixture::backdate(file);
        Fixture::backdate(stamp);
        const QDateTime fileTime = modified(file), stampTime = modified(stamp);

        // The interval setting changed meanwhile: on its own it is no reason to write.
        recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toHome, 600,
                                kStart.addSecs(10300));
        CommuteHistoryRecorder::waitForWrites();
        QCOMPARE(modified(file), fileTime);
        QCOMPARE(modified(stamp), stampTime);
        // The memory state keeps 300 as well, so it goes on matching the file instead of running
        // ahead of it. The direction differed in that call too, and without an active window it
        // caused no write either.
        QCOMPARE(recorder.snapshot()->pollingInterval, 300.0);
        QCOMPARE(CommuteHistoryCodec::readFile(file).pollingInterval, 300.0);

        // The next change carries the new interval along.
        recorder.updateSchedule(false, std::nullopt, kEvening, CommuteDirection::toHome, 600,
                                kStart.addSecs(10600));
        CommuteHistoryRecorder::waitForWrites();
        QVERIFY(modified(file) > fileTime);
        QVERIFY(modified(stamp) > stampTime);
        // Only the configured flag is new compared with the state in memory; the interval of 600
        // is saved because a write is happening anyway.
        QCOMPARE(CommuteHistoryCodec::readFile(file).pollingInterval, 600.0);
    }

    void changesThatWrite_data()
    {
        // The first two columns are the arguments of the second call, and the last tells whether
        // that call has to save and reload.
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("withNextWindow");
        QTest::addColumn<bool>("changed");
        // The stored snapshot is configured, with the evening as next window.
        QTest::newRow("nothing new") << true << true << false;
        QTest::newRow("place went missing") << false << true << true;
        QTest::newRow("no next window any more") << true << false << true;
    }
    void changesThatWrite()
    {
        QFETCH(bool, configured);
        QFETCH(bool, withNextWindow);
        QFETCH(bool, changed);
        Fixture f;
        f.recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toWork, 300, kStart);
        // Forgets the reload of the setup call, so the list below holds only what the second call
        // caused.
        f.widgets.clear();
        const std::optional<CommuteWindow> next = withNextWindow ? std::optional(kEvening) : std::nullopt;
        f.recorder.updateSchedule(configured, std::nullopt, next, CommuteDirection::toWork, 300,
                                  kStart.addSecs(60));
        QCOMPARE(f.widgets.reloads(), changed ? QStringList{kKind} : QStringList{});
        // Holds for the unchanged row too: memory and file have to agree whether or not the call
        // wrote.
        QCOMPARE(f.onDisk(), *f.recorder.snapshot());
        QCOMPARE(f.onDisk().isConfigured, configured);
    }

    void windowEndClosesTheRecord_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("afterEnd");
        QTest::addColumn<bool>("closed");
        // The end itself still belongs to the window: a record is closed only when the time is
        // past it, so 09:30:00 keeps it open and 09:30:01 closes it.
        QTest::newRow("at the end, open") << 2 << 0 << false;
        QTest::newRow("a second later, kept") << 2 << 1 << true;
        QTest::newRow("a second later, empty record discarded") << 0 << 1 << true;
    }
    void windowEndClosesTheRecord()
    {
        QFETCH(int, samples);
        QFETCH(int, afterEnd);
        QFETCH(bool, closed);
        Fixture f;
        // Opens the record without any sample, which gives the row with zero samples an empty
        // record to discard.
        f.recorder.updateSchedule(true, kWindow, kEvening, CommuteDirection::toWork, 300, kStart);
        for (int i = 0; i < samples; ++i)
            f.recorder.recordSample(resultWith(1), kWindow, CommuteDirection::toWork, 1620,
                                    TrafficMood::clear, 300, kStart.addSecs(300 * (i + 1)));
        // Copied before the closing call, because the active record in it is what must turn up
        // unchanged as the completed one.
        const CommuteHistorySnapshot before = *f.recorder.snapshot();
        f.widgets.clear();

        // Outside any window now: no active window is passed.
        f.recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toWork, 300,
                                  kWindow.end.addSecs(afterEnd));
        QCOMPARE(f.widgets.reloads().size(), closed ? 1 : 0);
        const CommuteHistorySnapshot disk = f.onDisk();
        QCOMPARE(disk, *f.recorder.snapshot());
        QCOMPARE(disk.activeRecord.has_value(), !closed);
        // A record with samples moves over whole. An empty one leaves nothing behind, so the
        // widget isn't given a finished commute without data.
        if (closed)
            QCOMPARE(disk.lastCompletedRecord, samples > 0 ? before.activeRecord : std::nullopt);
    }

    void firstSampleOpensItsRecord()
    {
        Fixture f;
        // No schedule update comes before this sample, so the sample alone has to mark the
        // snapshot as configured and open the record from its own window and direction.
        RouteResult result = resultWith(2, 1);
        f.recorder.recordSample(result, kWindow, CommuteDirection::toHome, 1700, TrafficMood::moderate, 240,
                                kStart.addSecs(100));
        QCOMPARE(f.widgets.reloads(), QStringList{kKind});
        const CommuteHistorySnapshot disk = f.onDisk();
        QVERIFY(disk.isConfigured);
        QVERIFY(!disk.nextWindow);
        QCOMPARE(disk.pollingInterval, 60.0); // left as it was
        QVERIFY(disk.activeRecord);
        QCOMPARE(disk.activeRecord->window, kWindow);
        QCOMPARE(disk.activeRecord->direction, CommuteDirection::toHome);
        QCOMPARE(disk.activeRecord->pollingInterval, 240.0);
        // The first route becomes the sample: its travel time of 1500 and its name, next to the
        // baseline of 1700 that was passed in rather than the route's own normal time of 1620.
        QCOMPARE(disk.activeRecord->samples,
                 (QList<CommuteSample>{{kStart.addSecs(100), 1500, 1700, TrafficMood::moderate, "route 0"}}));
        // The delay is the travel time minus the route's own normal time: 1560 - 1620 = -60, so a
        // negative value means faster than normal.
        QCOMPARE(disk.activeRecord->alternates, (QList<RouteSummary>{{"route 1", 1560, -60}}));
        QCOMPARE(disk.activeRecord->incidents,
                 (QList<IncidentSummary>{{"ACCIDENT", "incident 0", IncidentSeverity::major,
                                          "bolt.trianglebadge.exclamationmark"}}));

        // The next answer replaces alternates and incidents and appends its sample.
        f.recorder.recordSample(resultWith(1), kWindow, CommuteDirection::toHome, 1700, TrafficMood::clear,
                                240, kStart.addSecs(340));
        QCOMPARE(f.onDisk().activeRecord->samples.size(), 2);
        QVERIFY(f.onDisk().activeRecord->alternates.isEmpty());
        QVERIFY(f.onDisk().activeRecord->incidents.isEmpty());
    }

    void alternatesAndIncidentsAreCapped_data()
    {
        QTest::addColumn<int>("routes");
        QTest::addColumn<int>("incidents");
        QTest::addColumn<int>("alternates");
        QTest::addColumn<int>("summaries");
        // The first route goes into the sample and isn't an alternate, so one route gives none and
        // five give four. The last row goes one over both limits: of six routes the sixth is left
        // out, and of five incidents the fifth.
        QTest::newRow("one route") << 1 << 0 << 0 << 0;
        QTest::newRow("five routes, four incidents") << 5 << 4 << 4 << 4;
        QTest::newRow("six routes, five incidents") << 6 << 5 << 4 << 4;
    }
    void alternatesAndIncidentsAreCapped()
    {
        QFETCH(int, routes);
        QFETCH(int, incidents);
        QFETCH(int, alternates);
        QFETCH(int, summaries);
        Fixture f;
        const RouteResult result = resultWith(routes, incidents);
        f.recorder.recordSample(result, kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear, 300,
                                kStart);
        const CommuteWindowRecord record = *f.onDisk().activeRecord;
        QCOMPARE(record.alternates.size(), alternates);
        for (int i = 0; i < alternates; ++i) // the second to the fifth route, in order
            QCOMPARE(record.alternates.at(i).name, result.routes.at(i + 1).name);
        QCOMPARE(record.incidents.size(), summaries);
        // Incidents have no entry set apart, so the indexes match directly, while the alternates
        // above are shifted by one.
        for (int i = 0; i < summaries; ++i)
            QCOMPARE(record.incidents.at(i).detail, result.incidents.at(i).description);
    }

    // Texts from the server are bounded before they reach the shared file.
    void serverTextsAreBounded()
    {
        Fixture f;
        RouteResult result = resultWith(2, 1);
        const QString huge(100'000, u'x');
        // Both routes get the long name, because the first ends up in a sample and the second in
        // an alternate, and each of those must be cut.
        for (Route &route : result.routes)
            route.name = huge;
        result.incidents.first().description = huge;
        f.recorder.recordSample(result, kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear, 300,
                                kStart);
        const CommuteWindowRecord record = *f.onDisk().activeRecord;
        const QString name = boundedText(huge, kMaxRouteNameCharacters);
        QCOMPARE(name.size(), kMaxRouteNameCharacters);
        QCOMPARE(record.samples.first().routeName, name);
        QCOMPARE(record.alternates.first().name, name);
        QCOMPARE(record.incidents.first().detail, boundedText(huge, kMaxIncidentTextCharacters));
        QCOMPARE(record.incidents.first().detail.size(), kMaxIncidentTextCharacters);
        // A check on the whole file: a single text of 100,000 characters let through in any field
        // would break this limit.
        QVERIFY(QFileInfo(f.path()).size() < 12'000);
    }

    void alternateDelay()
    {
        Fixture f;
        RouteResult result;
        // The figures tell possible reference values apart. The second route's 1500 is 120 below
        // its own normal 1620, but 100 above the first route's travel time and 200 above the
        // baseline, so only the first reading gives -120.
        result.routes = {makeRoute("fast", 1400, 1300), makeRoute("quiet", 1500, 1620)};
        f.recorder.recordSample(result, kWindow, CommuteDirection::toWork, 1300, TrafficMood::clear, 300,
                                kStart);
        QCOMPARE(f.onDisk().activeRecord->alternates, (QList<RouteSummary>{{"quiet", 1500, -120}}));
    }

    void resultWithoutRoutesChangesNothing()
    {
        Fixture f;
        // The result carries three incidents but no route. Without a route there is no sample to
        // take, and the incidents alone must not open a record or create the file.
        f.recorder.recordSample(resultWith(0, 3), kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear,
                                300, kStart);
        QVERIFY(!f.exists());
        QVERIFY(f.widgets.reloads().isEmpty());
    }

    void fileIsReadOnceAndAnotherSchemaIsReplaced()
    {
        Fixture f;
        // The file claims to be configured, so the recorder would have to write on the next call
        // if it took over any content from another schema.
        f.writeRaw(R"({"schemaVersion":2,"isConfigured":true,"pollingInterval":120})");
        // Taken as nothing known, which matches this call: nothing to write yet.
        f.recorder.updateSchedule(false, std::nullopt, std::nullopt, CommuteDirection::toWork, 120, kStart);
        QCOMPARE(*f.recorder.snapshot(), CommuteHistorySnapshot::notConfigured());
        QVERIFY(f.widgets.reloads().isEmpty());

        // A file changed behind the recorder's back is not read again.
        CommuteHistorySnapshot other;
        other.isConfigured = true;
        other.nextWindow = kEvening;
        f.writeRaw(*CommuteHistoryCodec::encode(other));
        // In memory the recorder is still not configured, so turning that on is a change. The save
        // replaces the file as a whole, and the evening window put there by hand is gone.
        f.recorder.updateSchedule(true, std::nullopt, std::nullopt, CommuteDirection::toWork, 120, kStart);
        const CommuteHistorySnapshot disk = f.onDisk();
        QCOMPARE(disk.schemaVersion, 1);
        QVERIFY(disk.isConfigured);
        QVERIFY(!disk.nextWindow);
        QCOMPARE(f.widgets.reloads(), QStringList{kKind});
    }

    void existingFileIsContinued()
    {
        Fixture f;
        CommuteHistorySnapshot stored;
        stored.isConfigured = true;
        // Window and direction equal those of the call below, so the recorder has to carry on with
        // this record instead of opening a new one and saving it.
        stored.activeRecord = CommuteWindowRecord{kWindow, CommuteDirection::toWork, 300, {}, {}, {}};
        f.writeRaw(*CommuteHistoryCodec::encode(stored));
        f.recorder.updateSchedule(true, kWindow, std::nullopt, CommuteDirection::toWork, 300,
                                  kStart.addSecs(5));
        QVERIFY(f.widgets.reloads().isEmpty());
        QCOMPARE(*f.recorder.snapshot(), stored);
    }

    // Copies a kill left beside the snapshot and the reload stamp during a save are swept at the
    // start; other files, and names that only look alike, stay.
    void strayCopiesOfASaveAreRemoved()
    {
        QTemporaryDir container;
        const QDir dir(container.path());
        const QString stamp = widgetReloadStampFileName(QLatin1String(kCommuteWidgetKind));
        // Both stray names are a known file name followed by a dot and six letters or digits. The
        // kept ones each miss one part of that: no suffix, a much longer one, one of three
        // characters, or another file name in front.
        const QStringList stray{QStringLiteral("current.json.Ab12Cd"), stamp + QStringLiteral(".x9Y8z7")};
        const QStringList kept{QStringLiteral("current.json"), QStringLiteral("current.json.unreadable-20250101T000000Z"),
                               QStringLiteral("current.json.abc"), QStringLiteral("notes.json.Ab12Cd")};
        for (const QString &name : stray + kept) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Must exist before the recorder, because the sweep and its message happen while the
        // recorder is being built.
        DiagnosticsRecorder log;
        test::FakeWidgetCenter widgets;
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container.path()), widgets);
        // Listed without waiting for the file queue, so the sweep has to be finished by the time
        // the constructor returns. Hidden files are included so that a leftover whose name starts
        // with a dot would show up too.
        QStringList left = dir.entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(described(log), QStringList{"notice polling commute snapshot removed copies of an interrupted save"});
        QCOMPARE(log.breadcrumbs.first().data.value("count").toString(), "2");
    }

    void missingStoreLogsOnce()
    {
        DiagnosticsRecorder log;
        test::FakeWidgetCenter widgets;
        CommuteHistoryRecorder recorder(std::nullopt, widgets);
        // Six calls through both entry points must give one message in total, since polling would
        // otherwise repeat it with every round.
        for (int i = 0; i < 3; ++i) {
            recorder.updateSchedule(true, kWindow, kEvening, CommuteDirection::toWork, 300,
                                    kStart.addSecs(i));
            recorder.recordSample(resultWith(2), kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear,
                                  300, kStart.addSecs(i));
        }
        // The dash is an em dash (U+2014).
        const QString expected = QStringLiteral("error polling app group container unavailable ") +
                                 QChar(0x2014) + QStringLiteral(" widgets will show nothing");
        QCOMPARE(described(log), QStringList{expected});
        QVERIFY(widgets.reloads().isEmpty());
        QVERIFY(!recorder.snapshot());
    }

    void testRunHasNoSharedStore()
    {
        // The lack of a shared store depends on the mark of a test run, so a program started by
        // hand without it has nothing to check here.
        if (!RunEnvironment::isTestRun())
            QSKIP("run through ctest, which marks the test run");
        QVERIFY(!CommuteHistoryStore::shared());
        DiagnosticsRecorder log;
        for (int i = 0; i < 3; ++i)
            CommuteHistoryRecorder::shared().updateSchedule(true, kWindow, kEvening, CommuteDirection::toWork,
                                                            300, kStart);
        QVERIFY(!CommuteHistoryRecorder::shared().store());
        // The message comes once per recorder and this one lives as long as the process, so no
        // other test here may use the shared recorder before this one.
        QCOMPARE(log.lines().size(), 1);
    }

    void writeFailureKeepsTheNewState()
    {
        DiagnosticsRecorder log;
        // A container "folder" below a plain file can be neither created nor written, even by root.
        QTemporaryDir parent;
        QFile blocker(parent.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::FakeWidgetCenter widgets;
        CommuteHistoryRecorder recorder(CommuteHistoryStore(parent.filePath("file/container")), widgets);
        recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toWork, 300, kStart);
        // The failure shows up only when the queue gets to the write, so the log is complete only
        // after this wait.
        CommuteHistoryRecorder::waitForWrites();
        QCOMPARE(described(log), QStringList{"warning polling commute snapshot write failed"});
        // The new state stays in memory although it isn't on disk, and the reload is still
        // requested.
        QVERIFY(recorder.snapshot()->isConfigured);
        QCOMPARE(widgets.reloads(), QStringList{kKind});
    }

    // A value that cannot be written is not taken into the snapshot, so the writes that follow
    // still succeed.
    void nonFiniteSampleIsSkipped_data()
    {
        QTest::addColumn<double>("travelTime");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("alternateNormal");
        QTest::addColumn<QString>("field");
        // Each row breaks one value and leaves the others finite, so the field named in the log
        // can be checked exactly. JSON has no form for NaN or infinity, so one such value in the
        // snapshot would spoil every later save.
        QTest::newRow("travel time NaN") << kNaN << 1620.0 << 1620.0 << "travel_time";
        QTest::newRow("baseline infinite") << 1500.0 << kInf << 1620.0 << "baseline";
        QTest::newRow("alternate's normal time infinite") << 1500.0 << 1620.0 << kInf << "alternate";
    }
    void nonFiniteSampleIsSkipped()
    {
        QFETCH(double, travelTime);
        QFETCH(double, baseline);
        QFETCH(double, alternateNormal);
        QFETCH(QString, field);
        Fixture f;
        f.recorder.recordSample(resultWith(1), kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear,
                                300, kStart);
        const CommuteHistorySnapshot before = *f.recorder.snapshot();
        f.widgets.clear();

        DiagnosticsRecorder log;
        RouteResult bad;
        // The third row breaks the second route only: its delay would be 1800 minus infinity. The
        // whole sample is refused then, not just the alternate.
        bad.routes = {makeRoute("fast", travelTime, 1620), makeRoute("slow", 1800, alternateNormal)};
        f.recorder.recordSample(bad, kWindow, CommuteDirection::toWork, baseline, TrafficMood::clear, 300,
                                kStart.addSecs(300));
        QCOMPARE(described(log), QStringList{"warning polling commute sample skipped: value not finite"});
        // described() leaves the metadata out, so the field name is checked through lines().
        QCOMPARE(log.lines(), QStringList{"commute sample skipped: value not finite field=" + field});
        QCOMPARE(*f.recorder.snapshot(), before);
        QVERIFY(f.widgets.reloads().isEmpty());

        f.recorder.recordSample(resultWith(1), kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear,
                                300, kStart.addSecs(600));
        QCOMPARE(log.lines().size(), 1); // no write failure
        // The first and the third sample are there, and the refused one in between left no gap or
        // placeholder.
        QCOMPARE(f.onDisk().activeRecord->samples.size(), 2);
        QCOMPARE(f.onDisk(), *f.recorder.snapshot());
    }

    void nonFiniteIntervalKeepsThePreviousOne()
    {
        Fixture f;
        f.recorder.updateSchedule(true, std::nullopt, kEvening, CommuteDirection::toWork, 300,
                                  kStart.addSecs(-60));
        DiagnosticsRecorder log;
        // The new active window is a reason to save, so this call does write, and both the
        // snapshot and the record it opens must fall back to 300.
        f.recorder.updateSchedule(true, kWindow, kEvening, CommuteDirection::toWork, kNaN, kStart);
        QCOMPARE(described(log),
                 QStringList{"warning polling commute polling interval not finite, previous one kept"});
        QCOMPARE(f.onDisk().pollingInterval, 300.0);
        QCOMPARE(f.onDisk().activeRecord->pollingInterval, 300.0);

        // A sample in a new window with a broken interval opens its record with the one in force.
        f.recorder.recordSample(resultWith(1), kEvening, CommuteDirection::toHome, 1620, TrafficMood::clear,
                                kInf, kEvening.start);
        QCOMPARE(f.onDisk().activeRecord->window, kEvening);
        QCOMPARE(f.onDisk().activeRecord->pollingInterval, 300.0);
        // The infinite interval passed with the sample is replaced without a second warning.
        QCOMPARE(log.lines().size(), 1);
    }

    // The disk work happens behind the caller: while the file queue is held up, a sample returns at
    // once with nothing written, and the widget's reload stamp does not announce a snapshot that is
    // not on disk yet. Once the queue moves, the snapshot and then the stamp land.
    void writesLeaveTheCallerAndTheStampFollowsItsSnapshot()
    {
        QTemporaryDir container;
        StampFileWidgetCenter widgets(container.path());
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container.path()), widgets);
        const QString file = container.filePath("current.json");
        const QString stamp = container.filePath(widgetReloadStampFileName(kKind));

        // Starts with nothing to acquire, so the callback below blocks until the test releases it.
        QSemaphore held;
        auto unblock = qScopeGuard([&held] { held.release(); }); // a failed check must not stall the queue
        // The callback runs as part of the queue's work on this write, so while it waits nothing
        // behind it can reach the disk.
        FileWriteQueue::shared().write(container.filePath("ahead"), "x",
                                       [&held](std::expected<void, int>) { held.acquire(); });
        recorder.recordSample(resultWith(1), kWindow, CommuteDirection::toWork, 1620, TrafficMood::clear, 300,
                              kStart);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(stamp));
        // The memory state is updated before the call returns and doesn't wait for the disk.
        QCOMPARE(recorder.snapshot()->activeRecord->samples.size(), 1);

        held.release();
        unblock.dismiss();
        CommuteHistoryRecorder::waitForWrites();
        QCOMPARE(CommuteHistoryCodec::readFile(file), *recorder.snapshot());
        QVERIFY(QFile::exists(stamp));
        // Equal times are allowed, since both writes can fall into the same tick of the file
        // system's clock.
        QVERIFY(QFileInfo(stamp).lastModified() >= QFileInfo(file).lastModified());
    }

    // Writes still queued when the program ends normally are finished first.
    void pendingWritesSurviveTheExit()
    {
        QTemporaryDir container;
        QProcess writer;
        writer.start(QStringLiteral(SNAPSHOT_WRITER_PATH), {container.path()});
        // The end of the other process is the only thing to wait for here, because waitForWrites
        // covers just the queue of this one.
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        const CommuteHistorySnapshot disk = CommuteHistoryCodec::readFile(container.filePath("current.json"));
        QVERIFY(disk.activeRecord);
        // The writer takes its three samples behind a write that holds its queue for 300 ms and
        // then returns from main, so they get here only if the exit waits for the queue.
        QCOMPARE(disk.activeRecord->samples.size(), 3);
        QVERIFY(QFile::exists(container.filePath(widgetReloadStampFileName(kKind))));
    }

    // The widget program reads the file from its own process at any moment; the atomic replacement
    // must never let it see a part of a snapshot.
    void readerInAnotherProcessNeverSeesAPartialFile()
    {
        constexpr int kWrites = 1000;
        QTemporaryDir container;
        test::FakeWidgetCenter widgets;
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container.path()), widgets);
        // Long incident texts make a file of some 70 kB, so a reader would often catch a plain write
        // half done. Each write turns the direction, so the record with the newest sample is retired
        // at the next one and the file keeps its size.
        RouteResult result = resultWith(5, 4);
        for (TrafficIncident &incident : result.incidents)
            incident.description = QString(8000, QLatin1Char('x'));
        // Each write gets its own route name, which lets the reader count the different snapshots
        // it saw and recognize the last one.
        auto write = [&](int i) {
            result.routes.first().name = QStringLiteral("write %1").arg(i);
            recorder.recordSample(result, kWindow,
                                  i % 2 ? CommuteDirection::toHome : CommuteDirection::toWork, 1620,
                                  TrafficMood::clear, 300, kStart.addSecs(i));
        };
        // Two writes fill both the active and the completed record. With four incidents of 8000
        // characters in each, that makes 2 * 4 * 8000 = 64000 characters, enough for the size
        // check below.
        write(0);
        write(1);
        CommuteHistoryRecorder::waitForWrites();
        QVERIFY(QFileInfo(container.filePath("current.json")).size() > 60000);

        QProcess reader;
        // The reader stops at "write 999", the last name written here, or after 60 seconds by its
        // own clock.
        reader.start(QStringLiteral(SNAPSHOT_READER_PATH),
                     {container.filePath("current.json"), QStringLiteral("write %1").arg(kWrites - 1),
                      QStringLiteral("60000")});
        // The other writes start only after the reader has decoded a snapshot, so a slow process
        // start can't make it miss them.
        QVERIFY2(reader.waitForReadyRead(10000), reader.readAllStandardError().constData());
        QCOMPARE(reader.readLine().trimmed(), QByteArray("ready"));

        for (int i = 2; i < kWrites; ++i)
            write(i);
        // Reloads are asked for once per sample, however the file writes behind them are gathered.
        QCOMPARE(widgets.reloads().size(), kWrites);
        // The writes this turn of the loop gathered last go to the disk when it ends, as the
        // program's loop would end it.
        CommuteHistoryRecorder::waitForWrites();

        QVERIFY(reader.waitForFinished(60000));
        // The line "ready" has been taken already, so only the summary is left. If the reader saw
        // just the state before the loop and the last one, it would count two distinct samples; a
        // third proves that it read during the writes.
        const QByteArray summary = reader.readAllStandardOutput().trimmed();
        const QByteArray details = summary + ' ' + reader.readAllStandardError();
        qInfo("%s", summary.constData());
        QVERIFY2(reader.exitCode() == 0, details.constData());
        // The spaces around the text make the match exact, so a count such as 10 or 01 can't pass
        // for zero.
        QVERIFY2(summary.contains(" bad=0 "), details.constData());
        QVERIFY2(summary.contains(" missing=0 "), details.constData());
        // It read while the writes went on, not only before and after them.
        QVERIFY2(summary.mid(summary.indexOf("distinct=") + 9).toLongLong() > 2, details.constData());
    }
};

// Supplies a main function with a QCoreApplication and no GUI, so the tests run without a display.
// The moc file is included below because the class with Q_OBJECT is defined in a source file, not
// in a header.
QTEST_GUILESS_MAIN(CommuteHistoryRecorderTest)
#include "tst_commutehistoryrecorder.moc"
