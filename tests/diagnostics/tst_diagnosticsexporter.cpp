/*
 * Checks the diagnostics bundle a user exports: the fixed readme, the environment header, the log
 * excerpt, the redacted settings and the folder that holds them. Log tests fill a LogStore of
 * their own from a FakeClock, so ages and timestamps are exact. Settings tests plant recognisable
 * private values and search the output for traces of them. The last two tests write real folders
 * below a temporary directory, compare the files with what the text functions return, and make
 * sure that a target which is not an earlier bundle is refused and left as it was.
 */
#include "diagnostics/DiagnosticsExporter.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/LogStore.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tolvane;

namespace {

// The exporter keeps lines of this subsystem only, so a test line meant to appear in the output
// must be appended with it.
const QString kSubsystem = QStringLiteral("app.tolvane.Tolvane");

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// with the expected text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the set-user, set-group and sticky bits besides the nine permission bits, so a
// comparison with 0600 rejects those too. A failed stat gives -1, which no real mode equals.
int fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A settings store of its own, with a planted address, coordinate and access key.
class Settings {
public:
    Settings()
    {
        // Set before the defaults and the store are built, so that anything reading the variable
        // during construction finds the temporary directory. The variable belongs to the process,
        // and each new instance points it at its own directory.
        qputenv("TOLVANE_CONTAINER_DIR", m_dir.filePath(QStringLiteral("container")).toUtf8());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_store = std::make_unique<SettingsStore>(*m_defaults, m_clock);
        m_store->setHomeAddress(QStringLiteral("17 Larkspur Lane, Springfield"));
        m_store->setHomeCoordinate(Coordinate{52.517036, 13.388860});
        m_store->setMapboxAPIKey(QStringLiteral("pk.eyJ1IjoicGxhbnRlZCJ9.plantedsecret"));
        m_store->setMapboxKeySource(QStringLiteral("byok"));
        // Deliberately out of order: the export is expected to list the days as 2, 3, 4, 5, 6.
        m_store->setCommuteDays({6, 2, 4, 3, 5});
    }
    SettingsStore &store() { return *m_store; }

private:
    // Members are destroyed from the last to the first. The store goes before the defaults and
    // clock it was built from, and the directory is removed once nothing above it is left, so keep
    // this order.
    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsStore> m_store;
};

} // namespace

class TestDiagnosticsExporter : public QObject {
    Q_OBJECT

private slots:
    void readmeIsTheFixedText()
    {
        // The bytes E2 80 94 are an em dash in UTF-8. The space or newline after each one also
        // ends the escape; a hex digit placed there would be read as part of it.
        const QByteArray expected =
            "This diagnostics bundle was exported from Tolvane to help reproduce a bug.\n"
            "\n"
            "Contents:\n"
            "  diagnostics.log   \xE2\x80\x94 last 24 hours of app logs (scrubbed).\n"
            "  environment.txt   \xE2\x80\x94 app version, Linux, locale, timezone.\n"
            "  settings.json     \xE2\x80\x94 your configuration with all addresses and custom\n"
            "                      strings replaced by \"[redacted]\". Coordinates,\n"
            "                      Mapbox keys, and free-form text are never included.\n"
            "\n"
            "If you spot anything in here you'd rather not share, feel free to delete\n"
            "lines before attaching. Nothing in this bundle is sent automatically \xE2\x80\x94\n"
            "you chose to export it.";
        QCOMPARE(DiagnosticsExporter::readmeText().toUtf8(), expected);
    }

    void environmentHeaderLines()
    {
        const BundleInfo bundle(QVariantMap{{BundleInfo::kIdentifierKey, "app.tolvane.Tolvane.beta"},
                                            {BundleInfo::kShortVersionKey, "1.4.0"},
                                            {BundleInfo::kVersionKey, 42}}); // not a text
        const QStringList lines = DiagnosticsExporter::environmentHeader(bundle).split(u'\n');
        // Eight pieces mean seven line breaks, so the header has no trailing newline. The log text
        // adds its own blank line after it.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], "Tolvane diagnostics");
        // The build number was given as the integer 42, which is not accepted as text, so a
        // question mark stands in its place.
        QCOMPARE(lines[1], "version: 1.4.0 (build ?)");
        QCOMPARE(lines[2], "bundle: app.tolvane.Tolvane.beta");
        // This line and the locale, timezone and uptime lines depend on the machine and the
        // moment, so only their shape is checked.
        QVERIFY2(lines[3].startsWith("Linux: ") && lines[3].contains(", kernel "), qPrintable(lines[3]));
        QCOMPARE(lines[4], "arch: " + QSysInfo::buildCpuArchitecture());
        QVERIFY(lines[5].startsWith("locale: "));
        QVERIFY(lines[6].startsWith("timezone: "));
        QVERIFY(QRegularExpression("^session uptime \\(seconds\\): \\d+$").match(lines[7]).hasMatch());
        QVERIFY(DiagnosticsExporter::environmentHeader(BundleInfo({})).contains("bundle: ?"));
    }

    void entriesAreTheOldestOwnLinesOfTheWindow()
    {
        // The clock ends 20 minutes and 1.5 seconds after the first line. With a window of 900
        // seconds that line, 1201.5 seconds old, falls out, while "first" is 1.5 seconds old and
        // stays.
        test::FakeClock clock;
        LogStore store(clock);
        store.append(kSubsystem, "network", SystemLogLevel::info, "too old");
        clock.advance(std::chrono::minutes(20));
        store.append(kSubsystem, "polling", SystemLogLevel::notice, "first");
        store.append(QStringLiteral("org.other"), "polling", SystemLogLevel::error, "not ours");
        clock.advance(std::chrono::milliseconds(1500));
        store.append(kSubsystem, "ui", SystemLogLevel::fault, "second at 52.517036, 13.388860");
        store.append(kSubsystem, "ui", SystemLogLevel::debug, "third");

        // "first" was appended 1500 ms before the clock's present time, so its timestamp is worked
        // out backwards from now.
        const QString at = clock.now().addMSecs(-1500).toString(Qt::ISODateWithMs);
        const QStringList lines = DiagnosticsExporter::fetchEntries(900, 2, store, clock);
        QCOMPARE(lines.size(), 2); // the newest is the one left out
        QCOMPARE(lines[0], "[" + at + "] [polling] [notice] first");
        QVERIFY2(lines[1].startsWith("[2025-01-06T08:20:01.500Z] [ui] [fault] second at "),
                 qPrintable(lines[1]));
        // The line went straight into the store and not through DiagnosticsService, so the
        // coordinate has to be gone by the time the exporter returns it.
        QVERIFY2(!lines[1].contains("52.517036"), qPrintable(lines[1]));

        // With room for 500 lines, all three that qualify appear. The other two are kept out by
        // age and by subsystem, not by the limit.
        QCOMPARE(DiagnosticsExporter::fetchEntries(900, 500, store, clock).size(), 3);
    }

    void recentLogBudget_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("under"); // how far below the text's UTF-8 size the budget is
        QTest::addColumn<bool>("cut");
        QTest::newRow("exactly the budget") << "plain text line" << 0 << false;
        QTest::newRow("one byte over") << "plain text line" << 1 << true;
        // Two-byte letters and a two-person emoji of several code points, counted as characters: the
        // kept part is longer in bytes than the budget.
        QTest::newRow("multibyte")
            << QString::fromUtf8(
                   "caf\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9")
            << -1 << true;
    }

    void recentLogBudget()
    {
        QFETCH(QString, message);
        QFETCH(int, under);
        QFETCH(bool, cut);
        test::FakeClock clock;
        LogStore store(clock);
        store.append(kSubsystem, "ui", SystemLogLevel::info, message);
        // A budget of a million leaves the text uncut, which gives the reference for the cut
        // version below.
        const QString whole = DiagnosticsExporter::fetchRecentLog(900, 500, 1'000'000, store, clock);
        // A blank line separates the header from the first entry, which opens with its bracketed
        // timestamp.
        QVERIFY(whole.contains("\n\n["));
        // A negative `under` asks for a budget that cuts the last line short by characters.
        const qint64 budget = under >= 0 ? whole.toUtf8().size() - under : whole.size() - 8;

        // In the multibyte row the message has 14 UTF-16 units but 10 characters, because the
        // emoji takes five units and counts as one. If the rest of the text is one unit per
        // character, a budget of size minus 8 drops the last four characters: two accented
        // letters, the space and the emoji. Two accented letters remain, so the kept part is two
        // bytes longer than the budget.
        const QString text = DiagnosticsExporter::fetchRecentLog(900, 500, budget, store, clock);
        if (!cut) {
            QCOMPARE(text, whole);
            return;
        }
        // The marker comes on top of the budget, so it is taken off before the kept part is
        // measured.
        const QString marker = QString::fromUtf8("\n\xE2\x80\xA6 [truncated]");
        QVERIFY(text.endsWith(marker));
        const QString kept = text.chopped(marker.size());
        QVERIFY(whole.startsWith(kept));
        // Cut after `budget` user-perceived characters, not bytes.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept);
        // The finder starts at position 0, and each positive position it returns closes one
        // character. It returns -1 after the end, which stops the loop.
        int characters = 0;
        while (finder.toNextBoundary() > 0)
            ++characters;
        QCOMPARE(characters, budget);
        if (under < 0)
            QVERIFY(kept.toUtf8().size() > budget);
    }

    void recentLogWithNoLinesIsTheHeaderAndABlankLine()
    {
        test::FakeClock clock;
        LogStore store(clock);
        const QString text = DiagnosticsExporter::fetchRecentLog(900, 500, 65'536, store, clock);
        // An empty log is no error: the header and its separator are still returned, with nothing
        // after them.
        QCOMPARE(text, DiagnosticsExporter::environmentHeader() + "\n\n");
    }

    void redactedSettings()
    {
        Settings settings;
        const QString json = DiagnosticsExporter::redactedSettingsJSON(settings.store());
        // Only fragments are searched for, so a value that is shortened still counts as a leak. A
        // latitude rounded to 52.517, for instance, would be found.
        for (const char *planted : {"Larkspur", "52.517", "13.388", "plantedsecret", "pk.eyJ"})
            QVERIFY2(!json.contains(QLatin1String(planted)), planted);

        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        // The exact count makes a newly exported or dropped key fail here, so every change to the
        // set of keys has to be made in this test too.
        QCOMPARE(object.size(), 21);
        QCOMPARE(object["home_address"].toString(), "[redacted]");
        // The flags tell only whether a value is set. The helper sets a home coordinate but no
        // work coordinate, hence true and false.
        QCOMPARE(object["has_home_coord"].toBool(), true);
        QCOMPARE(object["has_work_coord"].toBool(), false);
        QCOMPARE(object["has_mapbox_key"].toBool(), true);
        QCOMPARE(object["schedule_days"].toVariant().toList(), (QVariantList{2, 3, 4, 5, 6}));
        // isNull() is false for a key that is absent, so an unset baseline must be written as an
        // explicit null and not left out.
        QVERIFY(object["baseline_to_work_seconds"].isNull());
        QVERIFY(object["baseline_to_home_seconds"].isNull());
        QVERIFY(object["schedule_morning"].toObject().contains("start_min"));
        QVERIFY(object["mood_thresholds"].toObject().contains("minimum_delay_minutes"));

        // Keys appear in sorted order in the text.
        qsizetype previous = -1;
        // QJsonObject returns its keys sorted, so finding each one further along than the last
        // proves the order of the text. The newline and exactly four spaces before the quote limit
        // the match to top-level keys. A key that is not found gives -1 and fails as well.
        QStringList keys = object.keys();
        for (const QString &key : keys) {
            const qsizetype at = json.indexOf("\n    \"" + key + "\":");
            QVERIFY2(at > previous, qPrintable(key));
            previous = at;
        }
    }

    void bundleHoldsTheFourFiles()
    {
        Settings settings;
        test::FakeClock clock;
        LogStore store(clock);
        store.append(kSubsystem, "ui", SystemLogLevel::info, "one");
        store.append(kSubsystem, "ui", SystemLogLevel::info, "two");
        QTemporaryDir dir;
        const QString bundle = dir.filePath("Tolvane Diagnostics");

        QVERIFY(DiagnosticsExporter::writeBundle(bundle, settings.store(), store, clock).has_value());
        // Hidden files are listed too, so a leftover temporary file inside the bundle would be
        // noticed.
        QCOMPARE(QDir(bundle).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"README.txt", "diagnostics.log", "environment.txt", "settings.json"}));
        QCOMPARE(readAll(bundle + "/README.txt"), DiagnosticsExporter::readmeText().toUtf8());
        const QList<QByteArray> logLines = readAll(bundle + "/diagnostics.log").split('\n');
        // Two pieces for two entries show that the log file does not end in a newline.
        QCOMPARE(logLines.size(), 2);
        QVERIFY(logLines[1].endsWith("[ui] [info] two"));
        QVERIFY(readAll(bundle + "/environment.txt").startsWith("Tolvane diagnostics\nversion: "));
        QCOMPARE(readAll(bundle + "/settings.json"),
                 DiagnosticsExporter::redactedSettingsJSON(settings.store()).toUtf8());
        // The settings file may be read and written by its owner and by nobody else.
        QCOMPARE(fileMode(bundle + "/settings.json"), 0600);
        // Nothing left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Tolvane Diagnostics"});

        // Again onto the same bundle: replaced completely.
        store.append(kSubsystem, "ui", SystemLogLevel::info, "three");
        QVERIFY(DiagnosticsExporter::writeBundle(bundle, settings.store(), store, clock).has_value());
        // Three lines show that the log was written anew and not added to the earlier two.
        QCOMPARE(readAll(bundle + "/diagnostics.log").split('\n').size(), 3);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Tolvane Diagnostics"});
    }

    void bundleNeverReplacesTheUsersFiles()
    {
        Settings settings;
        test::FakeClock clock;
        LogStore store(clock);
        QTemporaryDir dir;

        // A folder with an unrelated file.
        const QString folder = dir.filePath("Documents");
        QVERIFY(QDir().mkpath(folder));
        QFile unrelated(folder + "/thesis.txt");
        QVERIFY(unrelated.open(QIODevice::WriteOnly));
        unrelated.write("years of work");
        // Closing flushes the text to disk, so the comparisons after the refused export read the
        // complete file.
        unrelated.close();
        const auto refused = DiagnosticsExporter::writeBundle(folder, settings.store(), store, clock);
        QVERIFY(!refused.has_value());
        // The code tells the caller that the target is occupied by something else, as distinct
        // from other failures.
        QCOMPARE(refused.error().code, int(DiagnosticsExporter::targetInUse));
        QCOMPARE(readAll(folder + "/thesis.txt"), QByteArray("years of work"));

        // A plain file.
        QVERIFY(!DiagnosticsExporter::writeBundle(folder + "/thesis.txt", settings.store(), store, clock));
        QCOMPARE(readAll(folder + "/thesis.txt"), QByteArray("years of work"));

        // A symbolic link to an earlier bundle is not followed, and the bundle behind it stays.
        const QString real = dir.filePath("real bundle");
        QVERIFY(DiagnosticsExporter::writeBundle(real, settings.store(), store, clock).has_value());
        // Taken before the attempt through the link, so that a write reaching the real bundle
        // would show as a change.
        const QByteArray before = readAll(real + "/environment.txt");
        const QString link = dir.filePath("link");
        QVERIFY(QFile::link(real, link));
        QVERIFY(!DiagnosticsExporter::writeBundle(link, settings.store(), store, clock));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(real + "/environment.txt"), before);
        // Nothing half-made left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Documents", "link", "real bundle"}));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsExporter)
#include "tst_diagnosticsexporter.moc"
