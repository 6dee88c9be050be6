/*
 * Tests the settings export: SettingsMigration writes chosen defaults to settings-export.plist in
 * a container folder, and a purge step later strips that file, moves it aside or leaves it alone.
 * Export tests fill a UserDefaults in a temporary folder, export it and decode the result. Purge
 * tests mostly write the file by hand with writeRaw and then compare its bytes, its permissions,
 * the folder's content and the new log lines. The log is shared by the process, so a test that
 * checks it notes its size first and hands that to linesSince.
 */
#include "logging/DiagnosticsService.h"
#include "platform/storage/PropertyList.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/LogStore.h"
#include "settings/SettingsMigration.h"
#include "support/RawPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// QFile::permissions reports the rights of the current user beside those of the owner, so an exact
// match needs both pairs. Together the flags are 0x6600.
constexpr QFile::Permissions kOwnerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Gives the messages from index start on. The caller takes start from the log size before the call
// under test, so an empty list means that nothing was logged in between.
QStringList linesSince(qsizetype start)
{
    QStringList result;
    const QList<LogStore::Entry> entries = LogStore::shared().entries();
    for (qsizetype i = start; i < entries.size(); ++i)
        result.append(entries[i].message);
    return result;
}

// A file that cannot be opened gives empty bytes, just as an empty file does. Comparing with
// expected content that is not empty catches both.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check leaves this function only: the test is marked as failed, but the caller goes on.
// The file is closed on return, so the bytes are on disk before the purge looks at them.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A failed encoding gives empty bytes instead of stopping the test, so a test that relies on the
// content has to check for that.
QByteArray binaryPlist(const QVariantMap &root)
{
    return PropertyList::encode(root, PropertyList::Format::binary).value_or(QByteArray());
}

// A reader that would hand out every keychain value it is asked for.
std::optional<QString> leakyReader(const QString &account)
{
    // Answers for any account, so an export that asked for even one item would show it in the
    // keychain section, which the tests expect to be empty.
    return QStringLiteral("secret-of-") + account;
}

} // namespace

class SettingsExportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Made now, so its replay of earlier platform lines does not land inside a test's watch.
        DiagnosticsService::shared();
    }

    void listsAreFixed()
    {
        const QStringList &keys = SettingsMigration::defaultsKeys();
        // Size and both ends are pinned, so a key added or dropped in the middle shows up through
        // the count and needs a deliberate change here.
        QCOMPARE(keys.size(), 31);
        QCOMPARE(keys.first(), QStringLiteral("appTheme"));
        QCOMPARE(keys.last(), QStringLiteral("workCoordinatePinned"));
        // These names must stay out of the export even though they can occur in the same defaults.
        // The name is passed on as the message, so a failure tells which one slipped in.
        for (const char *excluded :
             {"showDockIcon", "devAddressOverrideEnabled", "hasSignalledAddressesConfigured",
              "keychainMigrationComplete_v1", "homeAddress", "mapboxAPIKey", "homeCoordinate"})
            QVERIFY2(!keys.contains(QLatin1String(excluded)), excluded);
        // No account is named for export, which fits the empty keychain section that the export
        // tests expect.
        QVERIFY(SettingsMigration::keychainKeys().isEmpty());
    }

    void emptyDefaultsGiveEmptySections()
    {
        QTemporaryDir dir;
        const UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        // Defaults without any listed key are not an error: a file is still written, with both
        // sections present and empty.
        QVERIFY(SettingsMigration::exportSettings(dir.path(), defaults, leakyReader));
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        const QByteArray bytes = readAll(file);
        // The binary property list format starts with these eight bytes.
        QVERIFY(bytes.startsWith("bplist00"));
        // The whole root is compared, so a missing section fails as well as an unexpected one.
        QCOMPARE(PropertyList::decode(bytes), std::optional(QVariant(QVariantMap{
                                                  {QStringLiteral("schemaVersion"), qint64(1)},
                                                  {QStringLiteral("defaults"), QVariantMap()},
                                                  {QStringLiteral("keychain"), QVariantMap()},
                                              })));
        // The mask covers the read, write and execute bits of owner, user, group and others, one
        // hex digit each. Equality therefore also shows that group and others have no rights.
        QCOMPARE(QFileInfo(file).permissions() & 0x7777, kOwnerReadWrite);
    }

    void exportsExactlyTheListedKeysWithTheirTypes()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        // Covers doubles, integers, a list, a boolean and a text. The fraction in
        // baselineFetchedAt would be lost if the value passed through an integer.
        const QVariantMap listed = {
            {QStringLiteral("moodYellowRatio"), 1.2},
            {QStringLiteral("moodRedRatio"), 1.5},
            {QStringLiteral("moodTuningDefaultsVersion"), qint64(2)},
            {QStringLiteral("commuteDays"), QVariantList{qint64(2), qint64(4), qint64(6)}},
            {QStringLiteral("baselineFetchedAt"), 1767225600.5},
            {QStringLiteral("useMapboxBaseline"), false},
            {QStringLiteral("appTheme"), QStringLiteral("dark")},
        };
        QVERIFY(defaults.setValues(listed));
        // Stored next to the listed keys, but none of these five may reach the file.
        QVERIFY(defaults.setValues({
            {QStringLiteral("showDockIcon"), true},
            {QStringLiteral("devAddressOverrideEnabled"), true},
            {QStringLiteral("hasSignalledAddressesConfigured"), true},
            {QStringLiteral("keychainMigrationComplete_v1"), true},
            {QStringLiteral("mapboxAPIKey"), QStringLiteral("pk.legacy")},
        }));
        QVERIFY(SettingsMigration::exportSettings(dir.path(), defaults, leakyReader));
        const std::optional<SettingsMigration::Snapshot> read =
            SettingsMigration::decode(readAll(dir.filePath(QStringLiteral("settings-export.plist"))));
        QVERIFY(read.has_value());
        // Equality works both ways: each listed key arrived, and none of the other five did.
        QCOMPARE(read->defaults, listed);
        // QVariant compares numbers by value across types, so the check above would also accept
        // the day 2 as an int or a double. The stored types are therefore checked separately.
        QCOMPARE(read->defaults.value(QStringLiteral("commuteDays")).toList().first().typeId(),
                 int(QMetaType::LongLong));
        QCOMPARE(read->defaults.value(QStringLiteral("baselineFetchedAt")).typeId(), int(QMetaType::Double));
        QVERIFY(read->keychain.isEmpty());
    }

    void noContainerDoesNothing()
    {
        QTemporaryDir dir;
        const UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        const qsizetype logStart = LogStore::shared().entries().size();
        // A missing container is a quiet no-op for export and purge alike: both return false, and
        // no log line is written.
        QVERIFY(!SettingsMigration::exportSettings(std::nullopt, defaults, leakyReader));
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(std::nullopt));
        QCOMPARE(linesSince(logStart), QStringList());
    }

    void failedWriteIsLoggedAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        // A folder where the file should be: the atomic replace cannot succeed.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        const UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        const qsizetype logStart = LogStore::shared().entries().size();
        QVERIFY(!SettingsMigration::exportSettings(dir.path(), defaults, leakyReader));
        const QStringList lines = linesSince(logStart);
        // Exactly one line is expected. Only its fixed start is compared, because the error text
        // behind it is not pinned here.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("settings export failed error=")),
                 qPrintable(lines.first()));
        // The folder and its child must survive: a failed export may not clear the way by deleting
        // what stands there.
        QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
    }

    void purgeDropsKeychainEntries()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        const QVariantMap defaults = {{QStringLiteral("morningStartHour"), qint64(6)},
                                      {QStringLiteral("moodRedRatio"), 1.5}};
        writeRaw(file, binaryPlist({
                           {QStringLiteral("schemaVersion"), qint64(1)},
                           {QStringLiteral("defaults"), defaults},
                           {QStringLiteral("keychain"),
                            QVariantMap{{QStringLiteral("homeAddress"), QStringLiteral("a")},
                                        {QStringLiteral("workAddress"), QStringLiteral("b")},
                                        {QStringLiteral("mapboxAPIKey"), QStringLiteral("c")}}},
                       }));
        // Widens the rights first, so the permission check below shows that the rewrite narrows
        // them to the owner and does not carry the old ones over.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOther);
        const qsizetype logStart = LogStore::shared().entries().size();
        // True means that entries were dropped and the file rewritten; the second call below finds
        // nothing and returns false.
        QVERIFY(SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        // The count is the number of keychain entries dropped, three here. Neither their names nor
        // their values appear in the line.
        QCOMPARE(linesSince(logStart),
                 QStringList{QStringLiteral("dropped legacy keys from the settings export count=3")});
        const QByteArray bytes = readAll(file);
        QVERIFY(bytes.startsWith("bplist00"));
        // The defaults section has to come through unchanged while the keychain section ends up
        // empty.
        QCOMPARE(SettingsMigration::decode(bytes), std::optional(SettingsMigration::Snapshot{defaults, {}}));
        QCOMPARE(QFileInfo(file).permissions() & 0x7777, kOwnerReadWrite);

        // Nothing left to drop: the file stays as it is.
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        QCOMPARE(readAll(file), bytes);
    }

    // Each row is content that does not pass as a schema 1 export: a wrong version or type, a
    // missing section, another root, damaged bytes or too large a size.
    void purgeMovesAnUnreadableFileAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QVariantMap keychain = {{QStringLiteral("homeAddress"), QStringLiteral("a")}};
        QTest::newRow("schema 0") << binaryPlist({{QStringLiteral("schemaVersion"), qint64(0)},
                                                  {QStringLiteral("defaults"), QVariantMap()},
                                                  {QStringLiteral("keychain"), keychain}});
        QTest::newRow("schema as text")
            << binaryPlist({{QStringLiteral("schemaVersion"), QStringLiteral("1")},
                            {QStringLiteral("defaults"), QVariantMap()},
                            {QStringLiteral("keychain"), keychain}});
        QTest::newRow("keychain value not text") << binaryPlist(
            {{QStringLiteral("schemaVersion"), qint64(1)},
             {QStringLiteral("defaults"), QVariantMap()},
             {QStringLiteral("keychain"), QVariantMap{{QStringLiteral("homeAddress"), qint64(3)}}}});
        QTest::newRow("defaults missing") << binaryPlist(
            {{QStringLiteral("schemaVersion"), qint64(1)}, {QStringLiteral("keychain"), keychain}});
        QTest::newRow("array root")
            << PropertyList::encode(QVariantList{1}, PropertyList::Format::binary).value();
        // The length is explicit because the bytes begin with a NUL, where a plain C string would
        // end. The 24 bytes are the 23 spelled out here and the literal's closing NUL.
        QTest::newRow("garbage") << QByteArray("\x00\x01\x02not a property list\xff", 24);
        // The first 20 bytes keep the header but lose the trailer at the end of the file, without
        // which a reader cannot locate the objects.
        QTest::newRow("truncated") << binaryPlist({{QStringLiteral("schemaVersion"), qint64(1)},
                                                   {QStringLiteral("defaults"), QVariantMap()},
                                                   {QStringLiteral("keychain"), keychain}})
                                          .left(20);
        // Far beyond any export this program writes; never read in full.
        QByteArray huge =
            binaryPlist({{QStringLiteral("schemaVersion"), qint64(1)},
                         {QStringLiteral("defaults"),
                          QVariantMap{{QStringLiteral("x"), QString(5 * 1024 * 1024, QLatin1Char('x'))}}},
                         {QStringLiteral("keychain"), keychain}});
        // Apart from the text of 5 MiB this is a well-formed schema 1 export, so its size must be
        // what sets it aside.
        QTest::newRow("huge") << huge;
        // The only key is the letter a followed by a NUL. The row is put together from raw objects
        // and does not go through PropertyList::encode as binaryPlist does.
        QTest::newRow("utf-16 key with NUL") << test::oneEntryDictionary(
            test::utf16Object(QStringLiteral("a") + QChar(u'\0')), test::integerObject(1));
    }

    // Not an export this version reads: the next export would replace it for good, so whatever it
    // holds is kept under another name first.
    void purgeMovesAnUnreadableFileAside()
    {
        QFETCH(QByteArray, content);
        // Catches a row whose encoding failed; an empty file would otherwise pass for one more
        // unreadable export.
        QVERIFY(!content.isEmpty());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        writeRaw(file, content);
        const qsizetype logStart = LogStore::shared().entries().size();
        // The result is false although the file was moved, since true is kept for entries dropped
        // from a readable export.
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        QVERIFY(!QFileInfo::exists(file));
        const QStringList aside = QDir(dir.path()).entryList(QDir::Files);
        // A single file is left, so the content was moved and not copied, and no temporary file
        // stayed behind.
        QCOMPARE(aside.size(), 1);
        // The suffix is a UTC time in the basic ISO 8601 form: eight digits, T, six digits and Z,
        // without colons.
        QVERIFY2(QRegularExpression(QStringLiteral("^settings-export\\.plist\\.unreadable-\\d{8}T\\d{6}Z$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        // The content is kept byte for byte; only access is narrowed to the owner.
        QCOMPARE(readAll(dir.filePath(aside.first())), content);
        QCOMPARE(QFileInfo(dir.filePath(aside.first())).permissions() & 0x7777, kOwnerReadWrite);
        QCOMPARE(linesSince(logStart),
                 QStringList{QStringLiteral("settings export unreadable movedTo=") + aside.first()});

        // The next export writes a fresh file beside it.
        const UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        QVERIFY(SettingsMigration::exportSettings(dir.path(), defaults, leakyReader));
        QVERIFY(SettingsMigration::decode(readAll(file)).has_value());
        // The new export takes the old name again and must not touch the file that was set aside.
        QCOMPARE(readAll(dir.filePath(aside.first())), content);
    }

    // A later version's export is not damaged: it stays where it is, as it is, and nothing is logged.
    void purgeLeavesANewerSchemaInPlace_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QVariantMap keychain = {{QStringLiteral("homeAddress"), QStringLiteral("a")}};
        // Well formed except for the version, and it holds a keychain entry: even so, nothing is
        // stripped from a newer schema.
        QTest::newRow("schema 2") << binaryPlist({{QStringLiteral("schemaVersion"), qint64(2)},
                                                  {QStringLiteral("defaults"), QVariantMap()},
                                                  {QStringLiteral("keychain"), keychain}});
        // Lacks the defaults and keychain sections, which would count as damage in schema 1. The
        // version therefore has to be judged before the sections are.
        QTest::newRow("schema 7, other sections")
            << binaryPlist({{QStringLiteral("schemaVersion"), qint64(7)},
                            {QStringLiteral("settings"), QVariantList{1, 2}}});
    }

    void purgeLeavesANewerSchemaInPlace()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        writeRaw(file, content);
        const qsizetype logStart = LogStore::shared().entries().size();
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        // The listing shows that no copy was set aside and nothing else was added.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings-export.plist")});
        QCOMPARE(readAll(file), content);
        QCOMPARE(linesSince(logStart), QStringList());
    }

    void purgeRemovesCopiesOfAnInterruptedSave()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings-export.plist"));
        const QByteArray current = binaryPlist({{QStringLiteral("schemaVersion"), qint64(1)},
                                                {QStringLiteral("defaults"), QVariantMap()},
                                                {QStringLiteral("keychain"), QVariantMap()}});
        writeRaw(file, current);
        // Six letters and digits after the file name is the form Qt gives the temporary file of a
        // save, so this one is removed. The suffix of the next file has four characters, and that
        // file must stay.
        writeRaw(file + QStringLiteral(".x1Y2z3"), current.left(10));
        writeRaw(file + QStringLiteral(".keep"), current);
        // Clearing leftovers does not count as dropping keychain entries, so the result is false.
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("settings-export.plist"),
                              QStringLiteral("settings-export.plist.keep")}));
        QCOMPARE(readAll(file), current);
    }

    void purgeWithoutAFileIsSilent()
    {
        QTemporaryDir dir;
        QVERIFY(!SettingsMigration::purgeLegacyKeysIfNeeded(dir.path()));
        // The purge must not create the file when there is none to look at.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("settings-export.plist"))));
    }
};

QTEST_GUILESS_MAIN(SettingsExportTest)
#include "tst_settingsexport.moc"
