/*
 * Checks how SettingsStore loads settings from a defaults file and a secret store, and what each
 * change then does to the file, the secrets, the log and the signals. Most tests build a Fixture,
 * which seeds both stores before the SettingsStore is constructed, then call setters and compare
 * what can be observed outside. Some writes happen during the assignment, while others wait for a
 * timer, so settle() runs the event loop until the flush is done and then drains the secret queue.
 * The secret store, the log and the environment variables are shared by the whole process, so the
 * tests depend on running one after another and on each one clearing or marking what it reads.
 */
#include "platform/async/SerialQueue.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/LogStore.h"
#include "platform/system/RunEnvironment.h"
#include "settings/KeychainHelper.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "support/FolderWatch.h"
#include "support/FakeSecretStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <thread>

using namespace tolvane;

// Lets a QVariant carry an optional baseline, which the data tables need for their expected values
// and the property checks for reading and setting one.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using Secrets = QMap<QString, QString>;

// Used both to pick these lines out of the log and to build the expected ones, so the two cannot
// drift apart.
const QString kChangedLine = QStringLiteral("setting changed");

// The secret store every store of these tests is given; each installation starts by clearing it.
test::FakeSecretStore &memorySecrets()
{
    // Created on first use and kept until the process ends, so the write queue outlives each
    // fixture and a late write still has a store to go to.
    static test::FakeSecretStore store;
    return store;
}

// Shows only what has reached the secret store: a value that is still waiting for the flush or in
// the write queue reads as the old one, or as nullopt.
std::optional<QString> storedSecret(const QString &account)
{
    return KeychainHelper::get(memorySecrets(), account);
}

// The "setting changed" lines written since `from` entries (other settings lines, such as those of
// the storage layer, are left out).
QStringList settingLines(qsizetype from)
{
    // `from` is a position in the log shared by the whole process, so lines of earlier tests stay
    // out of the result.
    QStringList lines;
    const auto entries = LogStore::shared().entries();
    for (qsizetype i = from; i < entries.size(); ++i) {
        // Both tests are needed: other code logs under the same category, and only the prefix
        // tells a change line from those.
        if (entries[i].category == u"settings" && entries[i].message.startsWith(kChangedLine))
            lines << entries[i].message;
    }
    return lines;
}

// Every line of any category written since `from` entries.
QStringList allLines(qsizetype from)
{
    // Has no filter on purpose, because the checks that private text is never logged must cover
    // the other categories too.
    QStringList lines;
    const auto entries = LogStore::shared().entries();
    for (qsizetype i = from; i < entries.size(); ++i)
        lines << entries[i].message;
    return lines;
}

// Joins the events in the order they were sent, so one text comparison checks their kind, number
// and order together. No events give an empty string, which is what the table rows for silent
// operations expect.
QString eventsText(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &arguments : spy)
        names << rawValue(arguments.at(0).value<SettingsChange>());
    return names.join(u',');
}

// One fresh installation: its own defaults file, container and (memory) secret store.
class Fixture {
public:
    // The store reads its settings while it is being constructed, so the environment, the defaults
    // file and the secrets must all be in place before the last line. Tests pass `stored` for the
    // file and `secrets` as a map from account to value.
    explicit Fixture(const QVariantMap &stored = {}, const Secrets &secrets = {})
    {
        // The secret store is shared, so without this a test would load the addresses and key left
        // by the one before it.
        memorySecrets().clear();
        // The export file is expected below this folder. It lies inside the temporary directory,
        // so each fixture has its own and nothing is written to the user's real container.
        qputenv("TOLVANE_CONTAINER_DIR", (m_dir.path() + QStringLiteral("/container")).toUtf8());
        {
            // The inner scope ends the writer before m_defaults opens the same file.
            UserDefaults writer(defaultsPath());
            writer.setValues(stored);
        }
        // KeychainHelper::set takes the value first and the account second, the reverse of the
        // map's key and value.
        for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
            KeychainHelper::set(memorySecrets(), it.value(), it.key());
        // Read back from the file, as a new process would.
        m_defaults = std::make_unique<UserDefaults>(defaultsPath());
        // Marked before the store exists, so lines() also covers what the store logs while
        // loading. Tests that care only about later changes call markLog() first.
        m_logStart = LogStore::shared().entries().size();
        m_store = std::make_unique<SettingsStore>(*m_defaults, memorySecrets(), m_clock);
    }

    QString defaultsPath() const { return m_dir.path() + QStringLiteral("/defaults.plist"); }
    QString exportPath() const { return m_dir.path() + QStringLiteral("/container/settings-export.plist"); }
    SettingsStore &store() { return *m_store; }
    UserDefaults &defaults() { return *m_defaults; }
    test::FakeClock &clock() { return m_clock; }
    // What a new process would read from the defaults file now.
    QVariant stored(const QString &key) const { return UserDefaults(defaultsPath()).object(key); }
    QStringList lines() const { return settingLines(m_logStart); }
    QStringList everyLine() const { return allLines(m_logStart); }
    // Moves the start of lines() and everyLine() to now, so what was logged before no longer
    // counts.
    void markLog() { m_logStart = LogStore::shared().entries().size(); }

private:
    // The order of the members matters, because they are destroyed from last to first: the store
    // goes before the defaults and the clock it refers to, and the temporary directory is removed
    // after everything that uses a file in it.
    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    qsizetype m_logStart = 0;
    std::unique_ptr<SettingsStore> m_store;
};

// Waits for the coalesced flushes and then for the secret-store writes they queued.
[[nodiscard]] bool settle(const SettingsStore &store)
{
    // The wait runs the event loop, which the flush timer needs in order to fire; a plain sleep
    // would never end the pending state. The 20 seconds are only an upper limit, and false tells
    // the caller that it was reached.
    if (!QTest::qWaitFor([&] { return !store.hasPendingWrites(); }, 20000))
        return false;
    // Must come second: the flush is what puts the secret writes on the queue, so an idle queue
    // before it would prove nothing.
    memorySecrets().writeQueue().waitUntilIdle();
    return true;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills the table for the slot
// of the same name without the ending, which then runs once per row.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    // Pins down the default of each setting with nothing stored, then the little that loading
    // itself writes. Other tests build on these values, for example morning hour 7 and the ratios
    // 1.2 and 1.5.
    void freshInstallationLoadsEveryDefault()
    {
        Fixture f;
        SettingsStore &s = f.store();
        QCOMPARE(s.homeAddress(), QString());
        QCOMPARE(s.workAddress(), QString());
        QCOMPARE(s.homeCoordinatePinned(), false);
        QCOMPARE(s.workCoordinatePinned(), false);
        QCOMPARE(s.homeCoordinate(), std::nullopt);
        QCOMPARE(s.workCoordinate(), std::nullopt);
        QCOMPARE(s.morningStartHour(), 7);
        QCOMPARE(s.morningStartMinute(), 0);
        QCOMPARE(s.morningEndHour(), 9);
        QCOMPARE(s.morningEndMinute(), 30);
        QCOMPARE(s.eveningStartHour(), 16);
        QCOMPARE(s.eveningStartMinute(), 0);
        QCOMPARE(s.eveningEndHour(), 19);
        QCOMPARE(s.eveningEndMinute(), 0);
        // Days are numbered from 1 for Sunday to 7 for Saturday, so 2 to 6 is Monday to Friday.
        QCOMPARE(s.commuteDays(), (QSet<int>{2, 3, 4, 5, 6}));
        QCOMPARE(s.commutePollingInterval(), 180.0);
        QCOMPARE(s.offPeakPollingInterval(), 900.0);
        QCOMPARE(s.theme(), AppTheme::system);
        QCOMPARE(s.launchAtLogin(), false);
        QCOMPARE(s.showDockIcon(), false);
        QCOMPARE(s.showInNotch(), false);
        QCOMPARE(s.developerModeEnabled(), false);
        QCOMPARE(s.devAddressOverrideEnabled(), false);
        QCOMPARE(s.betaUpdatesEnabled(), false);
        QCOMPARE(s.devHomeAddress(), QString());
        QCOMPARE(s.devWorkAddress(), QString());
        QCOMPARE(s.devHomeCoordinate(), std::nullopt);
        QCOMPARE(s.devWorkCoordinate(), std::nullopt);
        QCOMPARE(s.mapboxAPIKey(), QString());
        QCOMPARE(s.mapboxKeySource(), QStringLiteral("none"));
        QCOMPARE(s.preferredMapsApp(), MapsApp::appleMaps);
        QCOMPARE(s.baselineSource(), BaselineSource::auto_);
        QCOMPARE(s.useMapboxBaseline(), true);
        QCOMPARE(s.baselineToWorkTime(), std::nullopt);
        QCOMPARE(s.baselineToHomeTime(), std::nullopt);
        QCOMPARE(s.baselineFetchedAt(), std::nullopt);
        QCOMPARE(s.moodYellowRatio(), 1.2);
        QCOMPARE(s.moodRedRatio(), 1.5);
        QCOMPARE(s.moodMinimumDelayMinutes(), 5.0);
        // Diagnostics start switched on while the consent is still open. The two are separate
        // settings, and firstConfigurationSignal() depends on the difference.
        QCOMPARE(s.diagnosticsEnabled(), true);
        QCOMPARE(s.diagnosticsConsentResolved(), false);

        // Loading itself is silent.
        QCOMPARE(f.lines(), QStringList());
        // Already in the file although no event loop has run, so the version mark is saved during
        // loading and not by the timer.
        QCOMPARE(f.stored(QStringLiteral("moodTuningDefaultsVersion")), QVariant(qint64(2)));
        // No race: the flush timer cannot fire before the wait below starts running events.
        QVERIFY(!QFile::exists(f.exportPath()));
        // The migration's own assignments are flushed 0.3 s later, with the export file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.exportPath()), 10000);
        QCOMPARE(f.stored(QStringLiteral("moodYellowRatio")), QVariant(1.2));
        QCOMPARE(f.stored(QStringLiteral("moodRedRatio")), QVariant(1.5));
    }

    // Every save is a full, synchronised write of the file: loading and the flush after it save once.
    void firstStartWritesTheDefaultsOnce()
    {
        QTemporaryDir dir;
        qputenv("TOLVANE_CONTAINER_DIR", (dir.path() + QStringLiteral("/container")).toUtf8());
        memorySecrets().clear();
        const QString name = QStringLiteral("defaults.plist");
        // The watch starts before the store is built, so a save made while loading is counted.
        // This is also why the test does without Fixture, which writes the defaults file itself.
        test::FolderWatch watch(dir.path());
        QVERIFY(watch.isValid());
        UserDefaults defaults(dir.filePath(name));
        test::FakeClock clock;
        SettingsStore store(defaults, memorySecrets(), clock);
        QVERIFY(settle(store));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("container/settings-export.plist"))));
        // Counted after settle(), so a second save by the flush would show up here as 2.
        QCOMPARE(watch.replacements(name), 1);
        // A new instance reads the file, whereas `defaults` could answer from memory.
        const UserDefaults written(dir.filePath(name));
        QCOMPARE(written.object(QStringLiteral("moodTuningDefaultsVersion")), QVariant(qint64(2)));
        QCOMPARE(written.object(QStringLiteral("moodYellowRatio")), QVariant(1.2));
        QCOMPARE(written.object(QStringLiteral("moodRedRatio")), QVariant(1.5));
    }

    // Each row gives what is stored and what one property must then read as. Together they fix
    // which wrong types are converted, which fall back to the default and which mean no value.
    void readingRules_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<Secrets>("secrets");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        const QString home = QStringLiteral("52.52,13.405");
        // The stream operators of a test row need the exact column types, so the name is turned
        // into a QString here. Rows that need no secrets leave the last argument out.
        auto row = [](const char *name, QVariantMap stored, const char *property, QVariant expected,
                      Secrets secrets = {}) {
            QTest::newRow(name) << stored << secrets << QString::fromLatin1(property) << expected;
        };
        using V = QVariant;
        // Enum texts must match exactly, including case: "purple" and "Dark" both give the default
        // theme, and only "dark" gives the dark one. The maps app and the baseline source follow
        // the same rule.
        row("theme unknown", {{"appTheme", "purple"}}, "theme", V::fromValue(AppTheme::system));
        row("theme dark", {{"appTheme", "dark"}}, "theme", V::fromValue(AppTheme::dark));
        row("theme capitalised", {{"appTheme", "Dark"}}, "theme", V::fromValue(AppTheme::system));
        row("maps capital G", {{"preferredMapsApp", "GoogleMaps"}}, "preferredMapsApp",
            V::fromValue(MapsApp::appleMaps));
        row("maps google", {{"preferredMapsApp", "googleMaps"}}, "preferredMapsApp",
            V::fromValue(MapsApp::googleMaps));
        row("source capital M", {{"baselineSource", "Manual"}}, "baselineSource",
            V::fromValue(BaselineSource::auto_));
        row("source manual", {{"baselineSource", "manual"}}, "baselineSource",
            V::fromValue(BaselineSource::manual));
        // An empty array is a valid choice of no days at all and must not be mistaken for a
        // missing value, which would bring back Monday to Friday.
        row("days empty array", {{"commuteDays", QVariantList{}}}, "commuteDays", V::fromValue(QSet<int>{}));
        row("days texts", {{"commuteDays", QVariantList{"2", "3"}}}, "commuteDays",
            V::fromValue(QSet<int>{2, 3, 4, 5, 6}));
        // One bad element discards the whole array: 1 and 2.5 give the default days and not {1}.
        row("days one fraction", {{"commuteDays", QVariantList{qint64(1), 2.5}}}, "commuteDays",
            V::fromValue(QSet<int>{2, 3, 4, 5, 6}));
        // The days are held as a set, so 3, 3, 4 reads as {3, 4}.
        row("days duplicates", {{"commuteDays", QVariantList{qint64(3), qint64(3), qint64(4)}}},
            "commuteDays", V::fromValue(QSet<int>{3, 4}));
        row("days not an array", {{"commuteDays", qint64(3)}}, "commuteDays",
            V::fromValue(QSet<int>{2, 3, 4, 5, 6}));
        // Whole numbers are accepted in either number type, so 6 and 6.0 both read as hour 6. The
        // fraction 6.5 and the text "6" both read as 7, the default for this hour.
        row("hour 6", {{"morningStartHour", qint64(6)}}, "morningStartHour", V(qint64(6)));
        row("hour 6.0", {{"morningStartHour", 6.0}}, "morningStartHour", V(qint64(6)));
        row("hour 6.5", {{"morningStartHour", 6.5}}, "morningStartHour", V(qint64(7)));
        row("hour as text", {{"morningStartHour", "6"}}, "morningStartHour", V(qint64(7)));
        row("evening minute 45", {{"eveningEndMinute", qint64(45)}}, "eveningEndMinute", V(qint64(45)));
        // An integer is accepted where a double is kept, so 240 reads as 240.0. The text in the
        // next row is not, and leaves the default of 900.
        row("interval integer", {{"commutePollingInterval", qint64(240)}}, "commutePollingInterval",
            V(240.0));
        row("interval text", {{"offPeakPollingInterval", "300"}}, "offPeakPollingInterval", V(900.0));
        // This flag is read loosely: "YES" and the number 2 count as true, and "no" as false.
        row("notch YES text", {{"showInNotch", "YES"}}, "showInNotch", V(true));
        row("notch number 2", {{"showInNotch", qint64(2)}}, "showInNotch", V(true));
        row("notch no text", {{"showInNotch", "no"}}, "showInNotch", V(false));
        // The override lasts only as long as the store does: a stored true still loads as false.
        // Tests that need it on must call the setter after construction.
        row("override never survives", {{"devAddressOverrideEnabled", true}}, "devAddressOverrideEnabled",
            V(false));
        row("developer mode", {{"developerModeEnabled", true}}, "developerModeEnabled", V(true));
        row("mapbox baseline off", {{"useMapboxBaseline", false}}, "useMapboxBaseline", V(false));
        // Unlike showInNotch, this flag takes no text: "NO" is ignored and the default of true
        // stays. diagnosticsEnabled behaves the same way in the last row.
        row("mapbox baseline text", {{"useMapboxBaseline", "NO"}}, "useMapboxBaseline", V(true));
        row("baseline absent", {}, "baselineToWorkTime", V::fromValue(std::optional<double>()));
        // Zero is a real baseline and differs from an absent one, which the row above expects as
        // an empty optional.
        row("baseline zero", {{"baselineToWorkTime", qint64(0)}}, "baselineToWorkTime",
            V::fromValue(std::optional<double>(0.0)));
        // Baselines do accept a number written as text, whereas the intervals and the mood delay
        // fall back to their defaults.
        row("baseline text", {{"baselineToHomeTime", "1500"}}, "baselineToHomeTime",
            V::fromValue(std::optional<double>(1500.0)));
        // Stored as seconds since 1970 with a fraction: 1700000000.5 becomes 1700000000500
        // milliseconds.
        row("fetched at", {{"baselineFetchedAt", 1700000000.5}}, "baselineFetchedAt",
            V::fromValue(std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC))));
        // A number far outside the range of dates gives no date at all.
        row("fetched at nonsense", {{"baselineFetchedAt", 1e300}}, "baselineFetchedAt",
            V::fromValue(std::optional<QDateTime>()));
        row("delay text", {{"moodMinimumDelayMinutes", "7"}}, "moodMinimumDelayMinutes", V(5.0));
        row("delay number", {{"moodMinimumDelayMinutes", qint64(7)}}, "moodMinimumDelayMinutes", V(7.0));
        row("key source absent", {}, "mapboxKeySource", V(QStringLiteral("none")));
        row("key source byok", {{"mapboxKeySource", "byok"}}, "mapboxKeySource", V(QStringLiteral("byok")));
        // A pin means something only together with a coordinate, so a stored true loads as false
        // when the secret store holds no point. The next row adds the point, and the pin stays.
        row("pin without point", {{"homeCoordinatePinned", true}}, "homeCoordinatePinned", V(false));
        row("pin with point", {{"homeCoordinatePinned", true}}, "homeCoordinatePinned", V(true),
            {{"homeCoordinate", home}});
        row("point read", {}, "homeCoordinate",
            V::fromValue(std::optional<Coordinate>(Coordinate{52.52, 13.405})), {{"homeCoordinate", home}});
        // The separator must be a comma; a text that does not parse gives no coordinate.
        row("point unparsable", {}, "workCoordinate", V::fromValue(std::optional<Coordinate>()),
            {{"workCoordinate", "52.52;13.405"}});
        row("address read", {}, "workAddress", V(QStringLiteral("1 Work Way")),
            {{"workAddress", "1 Work Way"}});
        // Diagnostics stored as off count as an answer already given, so the consent is resolved
        // even though it was never stored itself.
        row("diagnostics off, consent absent", {{"diagnosticsEnabled", false}}, "diagnosticsConsentResolved",
            V(true));
        row("diagnostics off", {{"diagnosticsEnabled", false}}, "diagnosticsEnabled", V(false));
        row("nothing stored, consent", {}, "diagnosticsConsentResolved", V(false));
        // A consent value that is stored is used as it is, here false.
        row("consent stored false", {{"diagnosticsEnabled", true}, {"diagnosticsConsentResolved", false}},
            "diagnosticsConsentResolved", V(false));
        row("diagnostics text", {{"diagnosticsEnabled", "NO"}}, "diagnosticsEnabled", V(true));
    }
    // Reads through the Qt property system, so one body can serve rows for settings of many types.
    void readingRules()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(Secrets, secrets);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        Fixture f(stored, secrets);
        // A name that is not a property gives an invalid QVariant. The check below then reports
        // the misspelt name itself, which a failed comparison would not make clear.
        const QVariant actual = f.store().property(property.toLatin1().constData());
        QVERIFY2(actual.isValid(), qPrintable(property));
        QCOMPARE(actual, expected);
    }

    void secretsReadLater_data()
    {
        QTest::addColumn<bool>("assignedBefore");
        QTest::addColumn<bool>("keyLocked");
        QTest::newRow("arrive with their change signals") << false << false;
        QTest::newRow("a value set before they arrive is kept") << true << false;
        QTest::newRow("a locked item arrives as nothing") << false << true;
    }
    // With SecretReading::later the constructor leaves the secrets unread, and
    // readSecretsInBackground() fetches them on the worker and delivers them through the event
    // loop. The rows check the arrival, that a value set in the meantime wins, and that an
    // unreadable item counts as empty.
    void secretsReadLater()
    {
        QFETCH(bool, assignedBefore);
        QFETCH(bool, keyLocked);
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        // The pin is in the defaults while its coordinate is a secret, so the store can confirm it
        // only after the secrets have arrived.
        defaults.set("homeCoordinatePinned", true);
        defaults.set("mapboxKeySource", "user");
        // Uses its own secret store and not the shared one, so the failing read set up below
        // cannot affect other tests.
        test::FakeSecretStore secrets;
        KeychainHelper::set(secrets, "1 Home Road", KeychainHelper::kHomeAddress);
        KeychainHelper::set(secrets, "52.52,13.405", KeychainHelper::kHomeCoordinate);
        KeychainHelper::set(secrets, "pk.stored", KeychainHelper::kMapboxAPIKey);
        if (keyLocked)
            secrets.failReads(KeychainHelper::kMapboxAPIKey, SecretStatus::interactionNotAllowed);

        SettingsStore store(defaults, secrets, clock, SettingsStore::Persistence::persistent,
                            SettingsStore::SecretReading::later);
        // Nothing of the secret store yet, nor a pin without its coordinate.
        QVERIFY(!store.secretsRead());
        QCOMPARE(store.homeAddress(), QString());
        QVERIFY(!store.homeCoordinate());
        QCOMPARE(store.mapboxAPIKey(), QString());
        QVERIFY(!store.homeCoordinatePinned());
        if (assignedBefore)
            store.setHomeAddress("2 New Road");

        // The spies are created after the early assignment, so they count only what the background
        // read changes. That is why the address signal is expected 0 times when "2 New Road" was
        // set first, and once otherwise.
        QSignalSpy finished(&store, &SettingsStore::secretsReadFinished);
        QSignalSpy addressChanged(&store, &SettingsStore::homeAddressChanged);
        QSignalSpy coordinateChanged(&store, &SettingsStore::homeCoordinateChanged);
        store.readSecretsInBackground();
        // The answer needs the event loop, so nothing can have arrived by the time the call
        // returns.
        QVERIFY(!store.secretsRead());
        QVERIFY(finished.wait(20000));
        QVERIFY(store.secretsRead());
        QCOMPARE(store.homeAddress(), assignedBefore ? QString("2 New Road") : QString("1 Home Road"));
        QCOMPARE(addressChanged.count(), assignedBefore ? 0 : 1);
        QVERIFY(store.homeCoordinate() == (Coordinate{52.52, 13.405}));
        QCOMPARE(coordinateChanged.count(), 1);
        // False before the read and true now: the stored pin takes effect once its coordinate is
        // known.
        QVERIFY(store.homeCoordinatePinned());
        QCOMPARE(store.mapboxAPIKey(), keyLocked ? QString() : QString("pk.stored"));
        // The key source "user" was known from the start, but a locked item leaves the key empty,
        // and an empty key is not an effective one.
        QCOMPARE(store.effectiveMapboxKey().has_value(), !keyLocked);

        // Once only: nothing is queued on the worker, so nothing can answer.
        store.readSecretsInBackground();
        // A second answer would be worked out on the queue and then posted to this thread. Both
        // are drained in that order, or the count below could be checked too early.
        secrets.writeQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(finished.count(), 1);
    }

    // Ends a store while its background read may still be running, so that the answer finds no
    // receiver.
    void storeEndedBeforeItsSecretsArrive()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        // Declared outside the inner scope, because the worker goes on reading from it after the
        // store has gone.
        test::FakeSecretStore secrets;
        KeychainHelper::set(secrets, "1 Home Road", KeychainHelper::kHomeAddress);
        {
            SettingsStore store(defaults, secrets, clock, SettingsStore::Persistence::persistent,
                                SettingsStore::SecretReading::later);
            store.readSecretsInBackground();
        }
        // Its answer, if any, went with it: the read has ended and what it posted is delivered to
        // nobody.
        secrets.writeQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The secret itself is untouched; above all, reaching this line shows that delivering the
        // late answer did no harm.
        QCOMPARE(KeychainHelper::get(secrets, KeychainHelper::kHomeAddress), QStringLiteral("1 Home Road"));
    }

    // In a preview host the store must not read secrets. The fixture puts three of them in, so the
    // empty values below come from the store not looking and not from an empty secret store.
    void previewHostLeavesSecretStoreAlone()
    {
        qputenv(RunEnvironment::kPreviewHostVariable, "1");
        Fixture f(
            {}, {{"homeAddress", "1 Home Road"}, {"mapboxAPIKey", "secret"}, {"homeCoordinate", "1.0,2.0"}});
        // The store checks this while loading, so it is needed only around the constructor. The
        // variable belongs to the process and would otherwise leave every later test without
        // secrets.
        qunsetenv(RunEnvironment::kPreviewHostVariable);
        QCOMPARE(f.store().homeAddress(), QString());
        QCOMPARE(f.store().mapboxAPIKey(), QString());
        QCOMPARE(f.store().homeCoordinate(), std::nullopt);
    }

    // A missing version and version 1 are both migrated: the ratios return to 1.2 and 1.5 and the
    // retired keys go. At version 2 the stored 1.4 and 2.0 are kept, and the retired keys are left
    // where they are.
    void moodTuningMigration_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<double>("yellow");
        QTest::addColumn<double>("red");
        QTest::addColumn<bool>("retiredRemoved");
        QTest::newRow("absent") << QVariant() << 1.2 << 1.5 << true;
        QTest::newRow("version 1") << QVariant(qint64(1)) << 1.2 << 1.5 << true;
        QTest::newRow("version 2") << QVariant(qint64(2)) << 1.4 << 2.0 << false;
    }
    void moodTuningMigration()
    {
        QFETCH(QVariant, version);
        QFETCH(double, yellow);
        QFETCH(double, red);
        QFETCH(bool, retiredRemoved);
        const QStringList retired{"moodDelayWeight",  "moodCongestionWeight", "moodIncidentWeight",
                                  "moodSystemWeight", "moodClearThreshold",   "moodHeavyThreshold"};
        // All three values differ from the defaults. The delay of 8.0 must survive in each row,
        // which shows that the migration touches the two ratios only.
        QVariantMap stored{{"moodYellowRatio", 1.4}, {"moodRedRatio", 2.0}, {"moodMinimumDelayMinutes", 8.0}};
        for (const QString &k : retired)
            stored.insert(k, 0.5);
        // An invalid QVariant stands for a key that is not in the file, so it must not be
        // inserted.
        if (version.isValid())
            stored.insert("moodTuningDefaultsVersion", version);
        Fixture f(stored);
        QCOMPARE(f.store().moodYellowRatio(), yellow);
        QCOMPARE(f.store().moodRedRatio(), red);
        QCOMPARE(f.store().moodMinimumDelayMinutes(), 8.0);
        // Written at once, not only at the next flush.
        QCOMPARE(f.stored("moodYellowRatio"), QVariant(yellow));
        QCOMPARE(f.stored("moodRedRatio"), QVariant(red));
        // The mark ends at 2 in each row, so the next start does not migrate again and overwrite
        // ratios chosen since.
        QCOMPARE(f.stored("moodTuningDefaultsVersion"), QVariant(qint64(2)));
        for (const QString &k : retired)
            QCOMPARE(f.stored(k).isValid(), !retiredRemoved);
    }

    void burstIsWrittenOnce()
    {
        Fixture f;
        // Loading leaves a flush pending. It has to be over first, or its timer could write the
        // burst's value and spoil the time measured below.
        QVERIFY(settle(f.store()));
        f.markLog();
        SettingsStore &s = f.store();
        QSignalSpy events(&s, &SettingsStore::events);
        QSignalSpy notified(&s, &SettingsStore::morningStartHourChanged);
        QElapsedTimer sinceLast;
        for (int i = 0; i < 10; ++i) {
            // Spaced in time but without running the event loop, so however slow the machine, the
            // timer cannot fire inside the burst; it must still be started again by each change.
            if (i > 0)
                QTest::qSleep(15);
            s.setMorningStartHour(i < 5 ? 5 : 6); // two real changes: 7 -> 5, 5 -> 6
            sinceLast.start();
            // Not yet in the file after any of the ten assignments, because only the flush writes
            // this setting.
            QCOMPARE(f.stored("morningStartHour"), QVariant());
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.stored("morningStartHour").isValid(), 10000);
        // Proves that each change restarts the timer. The last change comes at least 9 x 15 = 135
        // ms after the first, so a timer running from the first one would fire at most 165 ms
        // after the last and not the full 300. The 5 ms allow for timer accuracy.
        QVERIFY2(sinceLast.elapsed() >= SettingsStore::kCoalescingIntervalMs - 5,
                 qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(f.stored("morningStartHour"), QVariant(qint64(6)));
        // Each of the ten assignments sends an event and logs a line, but the property's own
        // signal comes only for the two that change the value.
        QCOMPARE(events.size(), 10);
        for (const auto &arguments : events)
            QCOMPARE(arguments.at(0).value<SettingsChange>(), SettingsChange::notchGatingChanged);
        QCOMPARE(notified.size(), 2);
        const QStringList lines = f.lines();
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.first(), QStringLiteral("setting changed name=morningStartHour value=5"));
        QCOMPARE(lines.last(), QStringLiteral("setting changed name=morningStartHour value=6"));
    }

    // Assigning the value a setting already has is not skipped: only the property's change signal
    // is left out, while the write, the log line and the event still happen.
    void equalAssignmentStillWritesLogsAndSends()
    {
        Fixture f;
        f.markLog();
        SettingsStore &s = f.store();
        QSignalSpy events(&s, &SettingsStore::events);
        QSignalSpy notified(&s, &SettingsStore::showInNotchChanged);
        // False is the default, so this changes nothing.
        s.setShowInNotch(false);
        QCOMPARE(notified.size(), 0);
        QCOMPARE(eventsText(events), QStringLiteral("notchGatingChanged"));
        QCOMPARE(f.lines(), QStringList{"setting changed name=showInNotch value=false"});
        // In the file without any wait: this setting is written during the assignment.
        QCOMPARE(f.stored("showInNotch"), QVariant(false));
        s.setShowInNotch(true);
        QCOMPARE(notified.size(), 1);
        QCOMPARE(events.size(), 2);
    }

    // The value texts of the "setting changed" line.
    void changeLines_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("line");
        using V = QVariant;
        // Address lines carry no value at all, not even whether there is one.
        QTest::newRow("address") << "homeAddress" << V(QStringLiteral("9 Elm Street")) << "name=homeAddress";
        // For a coordinate the line says only set or nil, never where the point is.
        QTest::newRow("point") << "workCoordinate"
                               << V::fromValue(std::optional<Coordinate>(Coordinate{1, 2}))
                               << "name=workCoordinate value=set";
        QTest::newRow("no point") << "devHomeCoordinate" << V::fromValue(std::optional<Coordinate>())
                                  << "name=devHomeCoordinate value=nil";
        QTest::newRow("empty key") << "mapboxAPIKey" << V(QString()) << "name=mapboxAPIKey value=empty";
        // A set has no fixed order, so the days are sorted to keep the line predictable: {6, 2, 4}
        // is logged as 2,4,6.
        QTest::newRow("days") << "commuteDays" << V::fromValue(QSet<int>{6, 2, 4})
                              << "name=commuteDays value=2,4,6";
        // Cut off, not rounded: 299.9 is logged as 299, and the baseline of 1234.9 below as 1234.
        QTest::newRow("interval") << "commutePollingInterval" << V(299.9)
                                  << "name=commutePollingInterval value=299";
        // NaN has no integer form, so it needs a text of its own.
        QTest::newRow("interval nan")
            << "offPeakPollingInterval" << V(std::numeric_limits<double>::quiet_NaN())
            << "name=offPeakPollingInterval value=nan";
        QTest::newRow("baseline") << "baselineToWorkTime" << V::fromValue(std::optional<double>(1234.9))
                                  << "name=baselineToWorkTime value=1234";
        QTest::newRow("baseline nil") << "baselineToHomeTime" << V::fromValue(std::optional<double>())
                                      << "name=baselineToHomeTime value=nil";
        QTest::newRow("fetched") << "baselineFetchedAt"
                                 << V::fromValue(std::optional<QDateTime>(QDateTime::currentDateTimeUtc()))
                                 << "name=baselineFetchedAt value=set";
        QTest::newRow("theme") << "theme" << V::fromValue(AppTheme::dark) << "name=theme value=dark";
        QTest::newRow("maps") << "preferredMapsApp" << V::fromValue(MapsApp::googleMaps)
                              << "name=preferredMapsApp value=googleMaps";
        QTest::newRow("key source") << "mapboxKeySource" << V(QStringLiteral("byok"))
                                    << "name=mapboxKeySource value=byok";
        QTest::newRow("ratio") << "moodYellowRatio" << V(1.2) << "name=moodYellowRatio value=1.2";
        // Ratios and the delay keep their decimals, and a whole number still shows one: 5.0, not
        // 5.
        QTest::newRow("delay") << "moodMinimumDelayMinutes" << V(5.0)
                               << "name=moodMinimumDelayMinutes value=5.0";
        QTest::newRow("flag") << "betaUpdatesEnabled" << V(true) << "name=betaUpdatesEnabled value=true";
        // A value out of range is logged as it was given.
        QTest::newRow("window") << "eveningEndMinute" << V(qint64(-5)) << "name=eveningEndMinute value=-5";
    }
    void changeLines()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, line);
        Fixture f;
        f.markLog();
        // setProperty returns false for an unknown name or a value that cannot be converted, so a
        // wrong row fails here and not in the comparison of lines.
        QVERIFY(f.store().setProperty(property.toLatin1().constData(), value));
        // An address's line comes with the coalesced write of its value.
        if (property.endsWith(QStringLiteral("Address"))) {
            QCOMPARE(f.lines(), QStringList());
            // The argument makes the flush synchronous, so the address line is in the log when the
            // call returns.
            f.store().flushPendingWrites(true);
        }
        // Compares the whole list, so one line too many fails as well.
        QCOMPARE(f.lines(), QStringList{kChangedLine + u' ' + line});
    }

    // Typing an address letter by letter stores every text at once but logs one line, for the value
    // the coalesced write commits; a later edit logs again.
    void typedAddressLogsOneLine_data()
    {
        QTest::addColumn<QString>("property");
        QTest::newRow("home") << "homeAddress";
        QTest::newRow("work") << "workAddress";
        QTest::newRow("developer home") << "devHomeAddress";
        QTest::newRow("developer work") << "devWorkAddress";
    }
    // Runs for each of the four address settings, since every one of them is edited letter by
    // letter.
    void typedAddressLogsOneLine()
    {
        QFETCH(QString, property);
        Fixture f;
        QVERIFY(settle(f.store()));
        f.markLog();
        const QString typed = QStringLiteral("24 Lindower Strasse Nord");
        // Sets "2", "24", "24 " and so on, up to the full text: 24 assignments for a text of 24
        // characters.
        for (qsizetype i = 1; i <= typed.size(); ++i)
            QVERIFY(f.store().setProperty(property.toLatin1().constData(), typed.left(i)));
        // The value itself is up to date at once; only the line and the write wait.
        QCOMPARE(f.store().property(property.toLatin1().constData()).toString(), typed);
        // The event loop has not run since the typing began, so the flush cannot have happened
        // yet.
        QCOMPARE(f.lines(), QStringList());
        const QStringList one{kChangedLine + QStringLiteral(" name=") + property};
        QTRY_COMPARE_WITH_TIMEOUT(f.lines(), one, 10000);
        // Nothing more follows once the write is done.
        QVERIFY(settle(f.store()));
        QCOMPARE(f.lines(), one);

        QVERIFY(f.store().setProperty(property.toLatin1().constData(), typed + QStringLiteral(" 2")));
        QTRY_COMPARE_WITH_TIMEOUT(f.lines().size(), 2, 10000);
        // The typed text itself is never in the log.
        for (const QString &line : f.everyLine())
            QVERIFY(!line.contains(QStringLiteral("Lindower")));
    }

    // Goes through the three ways a value is kept: in the file during the assignment, in the file
    // at the next flush, and in the secret store by way of the flush and its queue.
    void persistencePaths()
    {
        Fixture f;
        QVERIFY(settle(f.store()));
        SettingsStore &s = f.store();
        // Immediate: in the file during the assignment.
        s.setTheme(AppTheme::dark);
        QCOMPARE(f.stored("appTheme"), QVariant(QStringLiteral("dark")));
        s.setBaselineToWorkTime(1500.0);
        QCOMPARE(f.stored("baselineToWorkTime"), QVariant(1500.0));
        // No value removes the key from the file, so a later start reads "absent" and not zero.
        s.setBaselineToWorkTime(std::nullopt);
        QCOMPARE(f.stored("baselineToWorkTime"), QVariant());
        const QDateTime fetched = QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC);
        s.setBaselineFetchedAt(fetched);
        // Written as seconds: 1700000000250 ms becomes 1700000000.25, the form that readingRules()
        // reads back.
        QCOMPARE(f.stored("baselineFetchedAt"), QVariant(1700000000.25));
        // Coalesced: the sorted array of days.
        s.setCommuteDays({6, 2, 4});
        QCOMPARE(f.stored("commuteDays"), QVariant());
        // Secret store: the coordinate text, and deletion for empty text or no point.
        s.setHomeAddress(QStringLiteral("1 Home Road"));
        // The whole number 48 is given on purpose: the stored text keeps a decimal, "48.0,13.405".
        s.setHomeCoordinate(Coordinate{48, 13.405});
        s.setMapboxAPIKey(QStringLiteral("pk.test"));
        // Secrets are not written during the assignment; they first wait for the flush.
        QCOMPARE(storedSecret("homeAddress"), std::nullopt);
        QVERIFY(settle(f.store()));
        // Sorted and stored as integers, so the same set of days gives the same array whatever its
        // order in memory.
        QCOMPARE(f.stored("commuteDays"), QVariant(QVariantList{qint64(2), qint64(4), qint64(6)}));
        QCOMPARE(storedSecret("homeAddress"), QStringLiteral("1 Home Road"));
        QCOMPARE(storedSecret("homeCoordinate"), QStringLiteral("48.0,13.405"));
        QCOMPARE(storedSecret("mapboxAPIKey"), QStringLiteral("pk.test"));
        // An empty key deletes the item, so that afterwards none is found, rather than leaving an
        // empty text behind.
        s.setMapboxAPIKey(QString());
        s.setHomeCoordinate(std::nullopt);
        QVERIFY(settle(f.store()));
        QCOMPARE(storedSecret("mapboxAPIKey"), std::nullopt);
        QCOMPARE(storedSecret("homeCoordinate"), std::nullopt);
    }

    // The export file belongs to the settings in the defaults, so a flush that carries only
    // secrets must not write it again.
    void secretBurstLeavesExportAlone()
    {
        Fixture f;
        QVERIFY(settle(f.store()));
        // Removing the file turns a rewrite into something visible: if the export is written, it
        // is back.
        QVERIFY(QFile::remove(f.exportPath()));
        for (const char *text : {"1", "12", "12 Elm"})
            f.store().setWorkAddress(QString::fromLatin1(text));
        QVERIFY(settle(f.store()));
        QCOMPARE(storedSecret("workAddress"), QStringLiteral("12 Elm"));
        QVERIFY(!QFile::exists(f.exportPath()));
        // The counter-check: a setting kept in the defaults does bring the export back, so its
        // absence above was not just a wrong path.
        f.store().setMoodRedRatio(1.6);
        QVERIFY(settle(f.store()));
        QVERIFY(QFile::exists(f.exportPath()));
    }

    // Has one secret and one ordinary setting pending at the same time, and expects a single
    // synchronous flush to finish both.
    void flushWritesEverythingPending()
    {
        Fixture f;
        QVERIFY(settle(f.store()));
        f.store().setHomeAddress(QStringLiteral("7 Oak Lane"));
        f.store().setMoodYellowRatio(1.3);
        // Removed while both changes are still pending, so the file found below can only come from
        // the flush under test.
        QVERIFY(QFile::remove(f.exportPath()));
        f.store().flushPendingWrites(true);
        // No waiting: the synchronous flush has written both stores and the export.
        QCOMPARE(f.stored("moodYellowRatio"), QVariant(1.3));
        QCOMPARE(storedSecret("homeAddress"), QStringLiteral("7 Oak Lane"));
        QVERIFY(QFile::exists(f.exportPath()));
    }

    // A process ending right after a coalesced flush (a signal, a quit) loses no secret: the
    // synchronous flush also waits for the batch that flush queued, even with nothing new pending.
    void synchronousFlushWaitsForQueuedSecretWrites()
    {
        Fixture f;
        QVERIFY(settle(f.store()));
        // The secret store's worker is held up, so the coalesced batch stays queued behind it.
        std::promise<void> gate;
        // The task is copied into the queue, which a plain future would not allow; a shared one
        // can be captured by value.
        std::shared_future<void> opened = gate.get_future().share();
        memorySecrets().writeQueue().async([opened] { opened.wait(); });
        f.store().setHomeAddress(QStringLiteral("221 Quiet Lane"));
        // settle() cannot be used here: it would wait for the queue, which stays blocked until the
        // gate opens.
        QVERIFY(QTest::qWaitFor([&] { return !f.store().hasPendingWrites(); }, 20000));
        // The flush is over and nothing counts as pending any more, yet the secret is not stored:
        // this is the state in which an ending process could lose it.
        QCOMPARE(storedSecret("homeAddress"), std::nullopt);
        // flushPendingWrites(true) blocks this thread, so another one has to open the gate. The
        // 100 ms give the flush time to start waiting first.
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.set_value();
        });
        f.store().flushPendingWrites(true);
        // Read before anything else, so that it shows the state at the moment the flush returned.
        // The thread is joined before the comparison, because a failing QCOMPARE leaves the
        // function, and destroying a thread that was not joined ends the process.
        const std::optional<QString> stored = storedSecret("homeAddress");
        opener.join();
        QCOMPARE(stored, QStringLiteral("221 Quiet Lane"));
    }

    // The pending write goes with the store: no timer of it fires later, and the file is left as it
    // was.
    void storeGoneBeforeTimer()
    {
        // Built by hand, since here the store has to go while its defaults, its clock and the
        // folder stay.
        QTemporaryDir dir;
        qputenv("TOLVANE_CONTAINER_DIR", (dir.path() + QStringLiteral("/container")).toUtf8());
        memorySecrets().clear();
        const QString name = QStringLiteral("defaults.plist");
        UserDefaults defaults(dir.filePath(name));
        test::FakeClock clock;
        auto store = std::make_unique<SettingsStore>(defaults, memorySecrets(), clock);
        QVERIFY(settle(*store));
        // Started after the first flush, so none of the writes of a first start are among its
        // events.
        test::FolderWatch watch(dir.path());
        QVERIFY(watch.isValid());
        store->setMorningEndHour(10);
        store->setHomeAddress(QStringLiteral("1 Home Road"));
        // Makes sure there is something to lose; without it the checks below would also pass if
        // nothing had been scheduled.
        QVERIFY(store->hasPendingWrites());
        store.reset();
        // Shows only that nothing happens: a late write would be seen by the checks below.
        QTest::qWait(2 * SettingsStore::kCoalescingIntervalMs);
        // A secret write that had been queued after all would be finished by now and show up in
        // the last check.
        memorySecrets().writeQueue().waitUntilIdle();
        QCOMPARE(watch.events().size(), 0);
        QCOMPARE(UserDefaults(dir.filePath(name)).object(QStringLiteral("morningEndHour")), QVariant());
        QCOMPARE(storedSecret(QStringLiteral("homeAddress")), std::nullopt);
    }

    // A pinned coordinate belongs to the address text it was chosen for. Editing the text drops
    // the pin; setting the same text again keeps it.
    void unpinning_data()
    {
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<bool>("pinnedAfter");
        QTest::newRow("edited") << "2 Other Road" << false;
        QTest::newRow("same text") << "1 Home Road" << true;
    }
    void unpinning()
    {
        QFETCH(QString, newAddress);
        QFETCH(bool, pinnedAfter);
        Fixture f(
            {{"homeCoordinatePinned", true}, {"workCoordinatePinned", true}},
            {{"homeAddress", "1 Home Road"}, {"homeCoordinate", "1.0,2.0"}, {"workCoordinate", "3.0,4.0"}});
        QVERIFY(f.store().homeCoordinatePinned());
        f.markLog();
        f.store().setHomeAddress(newAddress);
        QCOMPARE(f.store().homeCoordinatePinned(), pinnedAfter);
        // Only the pin of the edited address is affected.
        QCOMPARE(f.store().workCoordinatePinned(), true);
        f.store().flushPendingWrites(true);
        QStringList expected;
        // The pin's line comes first although it is caused by the address: it is logged at once,
        // while the address line waits for the flush.
        if (!pinnedAfter)
            expected << "setting changed name=homeCoordinatePinned value=false";
        expected << "setting changed name=homeAddress";
        QCOMPARE(f.lines(), expected);
    }

    // The events each operation sends, from a given start.
    void operations_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("baselinesKept");

        // The setup column holds flags separated by semicolons, which operations() turns into
        // stored values and secrets. "home" and "work" mean that the coordinate of that place is
        // known.
        const QString both = "home;work";
        const QString mc = "mapboxCredentialsChanged";
        const QString bv = "baselineValuesChanged";
        const QString br = "baselineRefetchNeeded";
        auto row = [](const char *name, QString setup, const char *operation, QString events, bool kept) {
            QTest::newRow(name) << setup << QString::fromLatin1(operation) << events << kept;
        };
        // The key and its source are two settings, so the credentials event comes twice. A refetch
        // is asked for only if the baselines are automatic and both places are known, which the
        // next two rows each break in one way.
        row("set key, auto, both known", both, "setKey", mc + ',' + mc + ',' + br, true);
        row("set key, place missing", "home", "setKey", mc + ',' + mc, true);
        row("set key, manual", both + ";manual", "setKey", mc + ',' + mc, true);
        row("clear key, manual", both + ";manual", "clearKey", mc + ',' + mc, true);
        // Without a key the automatic baselines are dropped, and each of the two sends its own
        // event before the refetch. Baselines entered by hand survive, as the row above shows.
        row("clear key, auto, both known", both, "clearKey", mc + ',' + mc + ',' + bv + ',' + bv + ',' + br,
            false);
        row("clear key, auto, place missing", "work", "clearKey", mc + ',' + mc + ',' + bv + ',' + bv, false);
        row("source to manual", both, "sourceManual", "", true);
        // The values so far were entered by hand, so they are cleared and fetched anew. The other
        // direction, two rows up in "source to manual", keeps them and sends nothing.
        row("source to auto", both + ";manual", "sourceAuto", bv + ',' + bv + ',' + br, false);
        row("source to auto, place missing", "home;manual", "sourceAuto", bv + ',' + bv, false);
        // Choosing the source already in use must not cost the user the baselines.
        row("source unchanged", both, "sourceAuto", "", true);
        // Changing this switch drops the baselines even if the source is manual, unlike clearing
        // the key.
        row("mapbox baseline off, manual", both + ";manual", "mapboxBaselineOff", bv + ',' + bv + ',' + br,
            false);
        row("mapbox baseline unchanged", both, "mapboxBaselineOn", "", true);
        // The same point again changes nothing as long as the baseline to work exists. If it is
        // missing, as in the next row, the geocoding still leads to a refetch.
        row("geocoded same point", both, "geocodeSameWork", "", true);
        row("geocoded same point, no work baseline", both + ";noWorkBaseline", "geocodeSameWork",
            bv + ',' + bv + ',' + br, false);
        // The work address looks only at its own baseline, so a missing one for the way home does
        // not start a refetch.
        row("geocoded same point, no home baseline", both + ";noHomeBaseline", "geocodeSameWork", "", true);
        row("geocoded new point", both, "geocodeNewWork", bv + ',' + bv + ',' + br, false);
        // With one place still unknown there is no route to fetch, so nothing is cleared or sent.
        row("geocoded home, work unknown", "", "geocodeNewHome", "", true);
        row("geocoded, manual", both + ";manual", "geocodeNewWork", "", true);
        // A NaN coordinate counts as a new point, so the baselines go.
        row("geocoded nan point", both, "geocodeNanWork", bv + ',' + bv + ',' + br, false);
        row("geocoded under dev override", both + ";devOverride;devPoints", "geocodeNewWork",
            bv + ',' + bv + ',' + br, false);
        // Under the override the developer points are the ones in effect. Here there are none, so
        // both places count as unknown although the user's own points are stored.
        row("geocoded under dev override, no dev points", both + ";devOverride", "geocodeNewWork", "", true);
        row("consent resolution", both, "consentOff", "", true);
        // Each of the three tuning settings is assigned and sends its event, even though all of
        // them are already at their defaults.
        row("reset tuning at defaults", both, "resetTuning",
            "moodTuningChanged,moodTuningChanged,moodTuningChanged", true);
    }
    // Builds the start state from the flags, runs one operation, and compares the events and the
    // fate of the baselines. Details that matter for a single operation are checked at the end.
    void operations()
    {
        QFETCH(QString, setup);
        QFETCH(QString, operation);
        QFETCH(QString, events);
        QFETCH(bool, baselinesKept);
        const QStringList flags = setup.split(u';', Qt::SkipEmptyParts);
        QVariantMap stored{{"baselineToWorkTime", 1500.0}, {"baselineToHomeTime", 1600.0}};
        if (flags.contains("manual"))
            stored.insert("baselineSource", "manual");
        if (flags.contains("noWorkBaseline"))
            stored.remove("baselineToWorkTime");
        if (flags.contains("noHomeBaseline"))
            stored.remove("baselineToHomeTime");
        if (flags.contains("devOverride"))
            stored.insert("developerModeEnabled", true);
        Secrets secrets;
        if (flags.contains("home"))
            secrets.insert("homeCoordinate", "1.0,2.0");
        if (flags.contains("work"))
            secrets.insert("workCoordinate", "3.0,4.0");
        if (flags.contains("devPoints")) {
            secrets.insert("devHomeCoordinate", "5.0,6.0");
            secrets.insert("devWorkCoordinate", "7.0,8.0");
        }
        Fixture f(stored, secrets);
        SettingsStore &s = f.store();
        // Has to be set on the running store, because a stored override loads as false. It is done
        // before the spy exists, so its own events are not counted.
        if (flags.contains("devOverride"))
            s.setDevAddressOverrideEnabled(true);
        const bool hadWorkBaseline = s.baselineToWorkTime().has_value();
        QSignalSpy spy(&s, &SettingsStore::events);

        if (operation == u"setKey")
            s.setMapboxKey("pk.user", "byok");
        else if (operation == u"clearKey")
            s.clearMapboxKey();
        else if (operation == u"sourceManual")
            s.setBaselineSource(BaselineSource::manual);
        else if (operation == u"sourceAuto")
            s.setBaselineSource(BaselineSource::auto_);
        else if (operation == u"mapboxBaselineOff")
            s.setUseMapboxBaseline(false);
        else if (operation == u"mapboxBaselineOn")
            s.setUseMapboxBaseline(true);
        else if (operation == u"geocodeSameWork")
            s.applyGeocodedCoordinate(Coordinate{3, 4}, SettingsStore::AddressKind::work);
        else if (operation == u"geocodeNewWork")
            s.applyGeocodedCoordinate(Coordinate{3.5, 4}, SettingsStore::AddressKind::work);
        else if (operation == u"geocodeNanWork")
            s.applyGeocodedCoordinate(Coordinate{std::nan(""), 4}, SettingsStore::AddressKind::work);
        else if (operation == u"geocodeNewHome")
            s.applyGeocodedCoordinate(Coordinate{9, 9}, SettingsStore::AddressKind::home);
        else if (operation == u"consentOff")
            s.resolveDiagnosticsConsent(false);
        else if (operation == u"resetTuning")
            s.resetMoodTuning();
        else
            QFAIL("unknown operation");

        QCOMPARE(eventsText(spy), events);
        // Compares with the start state and not simply with "has a value". In the row without a
        // work baseline, the work part matches as absent before and after, and the cleared home
        // baseline makes the result false.
        const bool kept = s.baselineToWorkTime().has_value() == hadWorkBaseline &&
                          s.baselineToHomeTime().has_value() == !flags.contains("noHomeBaseline");
        QCOMPARE(kept, baselinesKept);
        if (!baselinesKept) {
            // The time of the fetch goes together with the values, and the file is checked as
            // well, since the removal is immediate.
            QCOMPARE(s.baselineFetchedAt(), std::nullopt);
            QCOMPARE(f.stored("baselineToWorkTime"), QVariant());
            QCOMPARE(f.stored("baselineToHomeTime"), QVariant());
        }
        if (operation == u"setKey") {
            QCOMPARE(s.mapboxKeySource(), QStringLiteral("byok"));
            QCOMPARE(s.effectiveMapboxKey(), QStringLiteral("pk.user"));
        }
        if (operation == u"clearKey") {
            QCOMPARE(s.mapboxKeySource(), QStringLiteral("none"));
            QCOMPARE(s.mapboxAPIKey(), QString());
        }
        if (operation.startsWith(u"geocode")) // the user's own point is stored, override or not
            QVERIFY(s.workCoordinate() || operation == u"geocodeNewHome");
        if (operation == u"consentOff") {
            QCOMPARE(s.diagnosticsConsentResolved(), true);
            QCOMPARE(s.diagnosticsEnabled(), false);
        }
    }

    // With diagnostics off but consent resolved, the once-flag is set and the signal dropped for good.
    void firstConfigurationSignal()
    {
        // Diagnostics stored as off make the consent count as resolved while loading, so the
        // decision can be taken as soon as both places are known.
        Fixture f({{"diagnosticsEnabled", false}}, {{"homeCoordinate", "1.0,2.0"}});
        // Only the home point is known so far, so the flag is not there yet; the work point set
        // next completes the pair.
        QCOMPARE(f.stored("hasSignalledAddressesConfigured"), QVariant());
        f.store().applyGeocodedCoordinate(Coordinate{3, 4}, SettingsStore::AddressKind::work);
        QCOMPARE(f.stored("hasSignalledAddressesConfigured"), QVariant(true));

        // Constructing this one clears the shared secret store and moves the container folder, so
        // the first fixture must not be used after this line.
        Fixture unresolved({}, {{"homeCoordinate", "1.0,2.0"}});
        unresolved.store().applyGeocodedCoordinate(Coordinate{3, 4}, SettingsStore::AddressKind::work);
        // Both places are known, but the consent is open. The flag stays unset, so the signal is
        // still due when the consent is given.
        QCOMPARE(unresolved.stored("hasSignalledAddressesConfigured"), QVariant());
        unresolved.store().resolveDiagnosticsConsent(true);
        QCOMPARE(unresolved.stored("hasSignalledAddressesConfigured"), QVariant(true));
    }

    // Covers values that are worked out on request from several settings: the key in effect, the
    // coordinate in effect, and the baseline with its origin.
    void derivedSettings()
    {
        Fixture f;
        SettingsStore &s = f.store();
        s.setMapboxKeySource("byok");
        // A source without a key gives nothing, and further down a key with the source "none"
        // gives nothing either: both parts are needed.
        QCOMPARE(s.effectiveMapboxKey(), std::nullopt);
        s.setMapboxAPIKey("pk.abc");
        QCOMPARE(s.effectiveMapboxKey(), QStringLiteral("pk.abc"));
        s.setMapboxKeySource("none");
        QCOMPARE(s.effectiveMapboxKey(), std::nullopt);

        s.setHomeCoordinate(Coordinate{1, 2});
        s.setDeveloperModeEnabled(true);
        // Developer mode alone does not change the point; the override has to be on as well.
        QCOMPARE(s.effectiveHomeCoordinate(), Coordinate(1, 2));
        s.setDevAddressOverrideEnabled(true);
        // With the override on there is no return to the user's own point, so a missing developer
        // point means no coordinate.
        QCOMPARE(s.effectiveHomeCoordinate(), std::nullopt);
        s.setDevHomeCoordinate(Coordinate{5, 6});
        QCOMPARE(s.effectiveHomeCoordinate(), Coordinate(5, 6));

        // The second argument, 99, is returned only when there is no baseline for that direction,
        // and the origin tells the caller that it was used.
        QCOMPARE(s.baselineTimeDetailed(CommuteDirection::toWork, 99),
                 std::make_pair(99.0, BaselineOrigin::providerFallback));
        s.setBaselineToWorkTime(1200.0);
        QCOMPARE(s.baselineTimeDetailed(CommuteDirection::toWork, 99),
                 std::make_pair(1200.0, BaselineOrigin::auto_));
        s.setBaselineSource(BaselineSource::manual);
        QCOMPARE(s.baselineTimeDetailed(CommuteDirection::toWork, 99),
                 std::make_pair(1200.0, BaselineOrigin::manual));
        // The manual source does not turn a missing value into a manual one: only the way to work
        // has a baseline, so the way home still gets the 99.
        QCOMPARE(s.baselineTimeDetailed(CommuteDirection::toHome, 99),
                 std::make_pair(99.0, BaselineOrigin::providerFallback));
    }

    void noSecretInAnyLine()
    {
        Fixture f;
        f.markLog();
        SettingsStore &s = f.store();
        const QString key = QStringLiteral("pk.eyJ1IjoidG9sdmFuZSJ9.c2VjcmV0");
        const QString address = QStringLiteral("Flat 5, Quiet Court Gardens");
        s.setHomeAddress(address);
        s.setDevWorkAddress(address);
        s.setMapboxKey(key, "byok");
        s.applyGeocodedCoordinate(Coordinate{52.123456, 13.654321}, SettingsStore::AddressKind::home);
        s.setDevHomeCoordinate(Coordinate{48.5, 9.25});
        // Address lines are logged by the flush, so without this wait they would not be among the
        // lines searched.
        QVERIFY(settle(f.store()));
        // Keeps the search below from passing on an empty log. The calls above change six
        // settings: two addresses, the key and its source, and two coordinates.
        QVERIFY(f.lines().size() >= 6);
        const QStringList lines = f.everyLine();
        for (const QString &line : lines) {
            // The numbers of each coordinate are searched one by one, and the short piece of the
            // key would also catch a line that shows only part of it.
            for (const QString &secret :
                 {key, address, QStringLiteral("52.123456"), QStringLiteral("13.654321"),
                  QStringLiteral("48.5"), QStringLiteral("9.25"), QStringLiteral("eyJ")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // The list starts at the given first day and wraps round after 7, so starting from 7 gives 7,
    // 1, 2 and on to 6.
    void orderedWeekdays_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("monday") << 2 << QList<int>{2, 3, 4, 5, 6, 7, 1};
        QTest::newRow("sunday") << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("saturday") << 7 << QList<int>{7, 1, 2, 3, 4, 5, 6};
    }
    void orderedWeekdays()
    {
        QFETCH(int, first);
        QFETCH(QList<int>, days);
        QCOMPARE(SettingsStore::orderedWeekdays(first), days);
    }

    // The schedule answers read the store's current settings, its clock and the system zone.
    void scheduleFromSettings()
    {
        // Set before the store is built, as its answers depend on the system zone; the expected
        // times below are all given in the same zone.
        qputenv("TZ", "Europe/Berlin");
        Fixture f;
        SettingsStore &s = f.store();
        const QTimeZone berlin("Europe/Berlin");
        f.clock().setNow(QDateTime(QDate(2025, 6, 10), QTime(8, 15), berlin)); // a Tuesday
        // Tuesday 08:15 lies inside the default morning window of 7:00 to 9:30 on a commute day,
        // so the commute interval applies.
        QCOMPARE(s.currentPollingInterval(), 180.0);
        QCOMPARE(s.commuteDirection(f.clock().now()), CommuteDirection::toWork);
        // With no commute days the same moment is off-peak, and there is no next window to find.
        s.setCommuteDays({});
        QCOMPARE(s.currentPollingInterval(), 900.0);
        QCOMPARE(s.nextWindow(f.clock().now()), std::nullopt);
        // NaN cannot serve as an interval, so 60 is used instead.
        s.setOffPeakPollingInterval(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(s.currentPollingInterval(), 60.0);
        QCOMPARE(s.estimatedMonthlyAPIRequests(), 28800);
        // The commute days are still empty here, so the next boundary comes from the window times
        // alone: the morning window ends at 9:30, whether or not today is a commute day.
        QCOMPARE(s.nextBoundary(f.clock().now()), QDateTime(QDate(2025, 6, 10), QTime(9, 30), berlin));
        // Day 3 is Tuesday, so the window holding 08:15 becomes active, with its full start and
        // end on that date.
        s.setCommuteDays({3});
        QCOMPARE(s.activeWindow(f.clock().now()),
                 CommuteWindow(CommuteWindowSlot::morning, QDateTime(QDate(2025, 6, 10), QTime(7, 0), berlin),
                               QDateTime(QDate(2025, 6, 10), QTime(9, 30), berlin)));
    }
};

// Starts without a graphical application but still with an event loop, which the flush timer and
// the background read need.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
