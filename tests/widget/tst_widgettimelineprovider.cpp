/*
 * Checks the states, entry dates and reload policy that a CommuteTimelineProvider derives from the
 * snapshot file in its container folder. Each test puts a fixture's bytes, or no file, into a
 * temporary folder, gives the provider that folder and a fake clock, and compares its answers with
 * entries built by hand. Some tests also list the folder before and after, to show that a request
 * leaves it untouched.
 */
#include "WidgetStateText.h"

#include "model/CommuteHistoryCodec.h"
#include "support/FakeClock.h"
#include "widget/CommuteTimelineProvider.h"
#include "widget/CommuteWidgetPreviewData.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using State = CommuteWidgetState;

namespace {

// Takes ISO 8601 text; the trailing Z in the callers' strings marks it as UTC, so results do not
// depend on the machine's time zone.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QByteArray fixture(const QString &name)
{
    // The directory macro must expand to a string literal, because it is joined to "/" at compile
    // time.
    QFile file(QStringLiteral(WIDGET_FIXTURES_DIR "/") + name);
    // Aborts the whole run: an empty result would otherwise pass for bad snapshot data, and the
    // tests that expect notConfigured could succeed for the wrong reason.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A container holding "current.json" with the given bytes, or no file at all for a null array.
struct Container {
    // Removes the folder and its contents when the Container goes out of scope, so tests share no
    // files.
    QTemporaryDir dir;

    explicit Container(const QByteArray &bytes = {})
    {
        // Tests for null, not empty: a non-null array of length zero still creates a file.
        if (!bytes.isNull())
            write(bytes);
    }
    // Replaces the whole content. Must return void, since QVERIFY leaves the function with a plain
    // return; the file is closed on leaving, so a provider reads complete bytes afterwards.
    void write(const QByteArray &bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QString folder() const { return dir.path(); }
    QString path() const { return dir.filePath(QLatin1String(CommuteHistoryCodec::fileName)); }
    // Names, sizes and modification times of everything inside.
    QStringList listing() const
    {
        QStringList result;
        // Hidden entries count too, so a stray lock or temporary file would change the listing.
        for (const QFileInfo &info :
             QDir(folder()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            result << QStringLiteral("%1 %2 %3")
                          .arg(info.fileName())
                          .arg(info.size())
                          .arg(info.lastModified().toMSecsSinceEpoch());
        return result;
    }
};

// The false flag is the one a fresh reading carries in timelineOfAWindowInProgress.
const State previewLive = State::live(CommuteWidgetPreviewData::record(), false);

} // namespace

class WidgetTimelineProviderTest : public QObject {
    Q_OBJECT
private slots:
    void unreadableSnapshotsAreNotConfigured_data()
    {
        QTest::addColumn<QString>("fixtureName");
        // The empty name becomes a null QByteArray in the test, so Container writes no file.
        QTest::newRow("missing file") << QString();
        QTest::newRow("garbage") << QStringLiteral("garbage.json");
        QTest::newRow("schema 2") << QStringLiteral("schema-2.json");
        QTest::newRow("a record without its incidents") << QStringLiteral("record-without-incidents.json");
    }

    void unreadableSnapshotsAreNotConfigured()
    {
        QFETCH(QString, fixtureName);
        const Container container(fixtureName.isEmpty() ? QByteArray() : fixture(fixtureName));
        const QStringList before = container.listing();
        test::FakeClock clock(utc("2025-03-04T07:42:00Z"));
        const CommuteTimelineProvider provider(container.folder(), clock);

        const CommuteTimeline timeline = provider.timeline();
        // A single entry dated now; comparing with a later clock.now() relies on the fake clock
        // standing still.
        QCOMPARE(timeline.entries, (QList<CommuteEntry>{{clock.now(), State::notConfigured()}}));
        QCOMPARE(timeline.policy, TimelineReloadPolicy::never);
        QCOMPARE(provider.snapshot().state, State::notConfigured());
        QCOMPARE(container.listing(), before);
    }

    void onlyRequiredMembersIsAConfiguredEmptyDay()
    {
        const Container container(fixture(QStringLiteral("required-only.json")));
        test::FakeClock clock;
        const CommuteTimelineProvider provider(container.folder(), clock);
        QCOMPARE(provider.timeline().entries,
                 (QList<CommuteEntry>{{clock.now(), State::offWindow(std::nullopt, std::nullopt)}}));
    }

    // One reading carries the widget through the rest of this window and the next one.
    void timelineOfAWindowInProgress()
    {
        const QByteArray bytes = fixture(QStringLiteral("morning-in-progress.json"));
        const Container container(bytes);
        const QStringList before = container.listing();
        // The fixture has to decode and hold both an active record and a next window, as both are
        // dereferenced below.
        const CommuteHistorySnapshot snapshot = *CommuteHistoryCodec::decode(bytes);
        const CommuteWindowRecord &active = *snapshot.activeRecord;
        QVERIFY(active.incidents.isEmpty());
        // The record expected for the next window before its first reading: it has no samples, and
        // the window comes from the snapshot.
        CommuteWindowRecord evening;
        evening.window = *snapshot.nextWindow;
        evening.direction = CommuteDirection::toHome;
        evening.pollingInterval = 300;

        test::FakeClock clock(utc("2025-03-04T07:42:00Z"));
        const CommuteTimelineProvider provider(container.folder(), clock);
        // With the clock at 07:42:00 the reading is shown as is; at 07:55:01 the live flag flips
        // to true. At 09:30:01 the window is over and the next one is announced, at 16:00:01 that
        // one awaits its first sample, and at 19:00:01 no next window is left. Each change falls
        // one second past a whole minute.
        const QList<CommuteEntry> expected{
            {utc("2025-03-04T07:42:00Z"), State::live(active, false)},
            {utc("2025-03-04T07:55:01Z"), State::live(active, true)},
            {utc("2025-03-04T09:30:01Z"), State::offWindow(snapshot.nextWindow, active)},
            {utc("2025-03-04T16:00:01Z"), State::awaitingFirstSample(evening)},
            {utc("2025-03-04T19:00:01Z"), State::offWindow(std::nullopt, active)},
        };
        const CommuteTimeline timeline = provider.timeline();
        // Comes first because a mismatch ends the test, which keeps the indexing below in range.
        QCOMPARE(timeline.entries.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(timeline.entries[i].date, expected[i].date);
            QCOMPARE(timeline.entries[i].state, expected[i].state);
        }
        QCOMPARE(timeline.policy, TimelineReloadPolicy::never);
        QCOMPARE(container.listing(), before);
    }

    // Every request reads the file afresh; nothing is cached between requests.
    void everyRequestRereadsTheFile()
    {
        Container container(fixture(QStringLiteral("required-only.json")));
        test::FakeClock clock(utc("2025-03-04T07:42:00Z"));
        const CommuteTimelineProvider provider(container.folder(), clock);
        QCOMPARE(provider.snapshot().state, State::offWindow(std::nullopt, std::nullopt));

        container.write(fixture(QStringLiteral("morning-in-progress.json")));
        QVERIFY(provider.snapshot().state.as<State::Live>());
        // The same fixture and time as in timelineOfAWindowInProgress, hence its five entries.
        QCOMPARE(provider.timeline().entries.size(), 5);

        QVERIFY(QFile::remove(container.path()));
        QCOMPARE(provider.snapshot().state, State::notConfigured());
    }

    void withoutAContainer()
    {
        test::FakeClock clock;
        // No folder at all, as opposed to the path below, whose folder does not exist.
        const CommuteTimelineProvider unreachable(std::nullopt, clock);
        QCOMPARE(unreachable.timeline(),
                 (CommuteTimeline{{{clock.now(), State::notConfigured()}}, TimelineReloadPolicy::never}));
        QCOMPARE(unreachable.snapshot(), (CommuteEntry{clock.now(), State::notConfigured()}));

        // A container the main program never made stays unmade.
        const QTemporaryDir parent;
        // Only the last path component is missing, so a provider that tried to create it would
        // succeed and be noticed.
        const QString folder = parent.filePath(QStringLiteral("app.tolvane.Tolvane"));
        const CommuteTimelineProvider missing(folder, clock);
        QCOMPARE(missing.timeline().entries, (QList<CommuteEntry>{{clock.now(), State::notConfigured()}}));
        QVERIFY(!QFileInfo::exists(folder));

        // Tests never read the real container.
        QVERIFY(!CommuteTimelineProvider::sharedContainer());
    }

    // The placeholder and the gallery show the preview record and read no file; a timeline is
    // always the real snapshot.
    void previewsReadNoFile()
    {
        // Unreadable on purpose: a preview that did consult the file would come out as
        // notConfigured.
        const Container container(fixture(QStringLiteral("garbage.json")));
        test::FakeClock clock(utc("2025-03-04T07:42:00Z"));
        for (const std::optional<QString> &folder :
             {std::optional<QString>(container.folder()), std::optional<QString>()}) {
            const CommuteTimelineProvider provider(folder, clock);
            QCOMPARE(provider.placeholder(), (CommuteEntry{clock.now(), previewLive}));
            QCOMPARE(provider.snapshot({.isPreview = true}), (CommuteEntry{clock.now(), previewLive}));
            // The preview flag makes no difference here: garbage and an absent folder both yield
            // notConfigured.
            QCOMPARE(provider.timeline({.isPreview = true}).entries,
                     (QList<CommuteEntry>{{clock.now(), State::notConfigured()}}));
        }
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(WidgetTimelineProviderTest)
#include "tst_widgettimelineprovider.moc"
