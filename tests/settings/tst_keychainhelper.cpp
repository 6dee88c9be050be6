/*
 * Checks how KeychainHelper turns coordinates into text and back, reads and writes secret items,
 * and moves old plain settings into a secret store. One test works on the process-wide
 * SecretStore::shared() and UserDefaults::standard(); the other store tests build their own
 * FakeSecretStore, whose reads and writes can be made to fail with a chosen status. The migration
 * tests write old keys to a property list in a temporary folder, run the move, and compare both
 * the store and the keys left behind. Log output is checked through LogWatch, which has to be
 * created before the call under test.
 */
#include "logging/DiagnosticsService.h"
#include "platform/async/SerialQueue.h"
#include "platform/storage/MemorySecretStore.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/LogStore.h"
#include "settings/KeychainHelper.h"
#include "support/FakeSecretStore.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

// Lets the optional travel through a QTest data column, which handles its values by metatype. The
// macro has to stand outside any namespace and before the first addColumn or QFETCH with this
// type.
Q_DECLARE_METATYPE(std::optional<Coordinate>)

namespace {

// The diagnostic lines written from now on.
class LogWatch {
public:
    // Notes how many entries the shared log holds now, so that older ones are skipped. With 5
    // entries at this point, lines() starts at index 5, the sixth entry. This relies on the log
    // only growing while the watch lives.
    LogWatch() : m_start(LogStore::shared().entries().size()) {}
    // Reads the log afresh at each call, so a later call also returns what was written since the
    // earlier one.
    QStringList lines() const
    {
        QStringList result;
        const QList<LogStore::Entry> entries = LogStore::shared().entries();
        for (qsizetype i = m_start; i < entries.size(); ++i)
            result.append(entries[i].message);
        return result;
    }

private:
    // Index of the first entry that belongs to the watch. It equals the log size while nothing new
    // was written, and lines() is then empty.
    qsizetype m_start;
};

} // namespace

class KeychainHelperTest : public QObject {
    Q_OBJECT
private:
    // A member and not a local, because QTemporaryDir deletes its folder when destroyed and the
    // environment variable names this folder for the whole run.
    QTemporaryDir m_configHome;

private slots:
    // QTest runs the slot of this name once before all tests, so both steps hold for every test of
    // the class.
    void initTestCase()
    {
        // The standard defaults of this process live in a folder of its own.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
        // Made now, so its replay of earlier platform lines does not land inside a test's watch.
        DiagnosticsService::shared();
    }

    // QTest calls the slot ending in _data first and then runs coordinateText once per row. Each
    // row is checked in both directions: the text must be exactly what is written, and it must
    // read back to the same pair.
    void coordinateText_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("text");
        QTest::newRow("shortest") << 52.52 << 13.405 << "52.52,13.405";
        QTest::newRow("whole numbers keep a decimal") << 48.0 << 11.0 << "48.0,11.0";
        QTest::newRow("negative") << -33.8688 << -151.2093 << "-33.8688,-151.2093";
        QTest::newRow("zero longitude") << 12.5 << 0.0 << "12.5,0.0";
        // 0.00001 is written as 1e-05, with a two-digit exponent and without the added ".0" that
        // whole numbers get.
        QTest::newRow("tiny") << 1e-05 << 0.1 << "1e-05,0.1";
    }

    void coordinateText()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, text);
        QCOMPARE(KeychainHelper::coordinateText({latitude, longitude}), text);
        // The expected value is wrapped in an optional, so a failed parse shows up as a mismatch
        // instead of a dereferenced empty result.
        QCOMPARE(KeychainHelper::parseCoordinateText(text), std::optional(Coordinate{latitude, longitude}));
    }

    // Accepted are two finite numbers joined by a single comma, without blanks, with or without
    // fraction or exponent, and within the limits of latitude and longitude. Rows with none have
    // to be refused as a whole; no half-read pair is returned.
    void parseCoordinate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Coordinate>>("expected");
        const std::optional<Coordinate> none;
        QTest::newRow("plain") << "52.5,13.4" << std::optional(Coordinate{52.5, 13.4});
        // 1e1 is 10 and -2.5E-1 is -0.25, so the exponent letter may be of either case.
        QTest::newRow("exponents") << "1e1,-2.5E-1" << std::optional(Coordinate{10, -0.25});
        QTest::newRow("integers") << "48,11" << std::optional(Coordinate{48, 11});
        QTest::newRow("space after comma") << "52.5, 13.4" << none;
        QTest::newRow("space before comma") << "52.5 ,13.4" << none;
        QTest::newRow("leading space") << " 52.5,13.4" << none;
        QTest::newRow("semicolon") << "52.5;13.4" << none;
        QTest::newRow("empty latitude") << ",13.4" << none;
        QTest::newRow("empty longitude") << "52.5," << none;
        QTest::newRow("third number") << "52.5,13.4,7" << none;
        QTest::newRow("inf") << "inf,13.4" << none;
        QTest::newRow("nan") << "52.5,nan" << none;
        // 1e999 is beyond the range of a double and has to be refused, not turned into infinity.
        QTest::newRow("overflow") << "1e999,1" << none;
        QTest::newRow("trailing letters") << "52.5,13.4km" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("no comma") << "52.5" << none;
        // These are Unicode decimal digits for 52 and 13. A check built on QChar::isDigit would
        // let them through.
        QTest::newRow("arabic digits") << "٥٢,١٣" << none;
        // The limits themselves are valid, while the next two rows lie 0.5 and 0.01 degrees beyond
        // them.
        QTest::newRow("poles and date line") << "-90,180" << std::optional(Coordinate{-90, 180});
        QTest::newRow("latitude beyond a pole") << "90.5,13.4" << none;
        QTest::newRow("longitude out of range") << "52.5,-180.01" << none;
    }

    void parseCoordinate()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Coordinate>, expected);
        QCOMPARE(KeychainHelper::parseCoordinateText(text), expected);
    }

    // Follows items in the shared store from missing to written, read and removed. Store and
    // defaults belong to the whole process, so the test takes out again whatever it put in.
    void testRunKeepsItemsInMemory()
    {
        QVERIFY(KeychainHelper::isRunningTests());
        SecretStore &shared = SecretStore::shared();
        // A null cast would mean that the shared store is another implementation, and the writes
        // below would land there.
        QVERIFY(dynamic_cast<MemorySecretStore *>(&shared));
        QCOMPARE(shared.writeQueue().label(), QStringLiteral("app.tolvane.Tolvane.keychain-writes"));

        QCOMPARE(KeychainHelper::get(shared, KeychainHelper::kHomeAddress), std::nullopt);
        // Status 0 means success. The ß takes two bytes in UTF-8, so the round trip also shows
        // that encoding and decoding agree.
        QCOMPARE(KeychainHelper::set(shared, QStringLiteral("Hauptstraße 1"), KeychainHelper::kHomeAddress),
                 0);
        QCOMPARE(KeychainHelper::get(shared, KeychainHelper::kHomeAddress),
                 std::optional(QStringLiteral("Hauptstraße 1")));
        // A coordinate is stored as ordinary text through set; getCoordinate reads the same item
        // and parses it.
        QCOMPARE(KeychainHelper::set(shared, QStringLiteral("52.52,13.405"), KeychainHelper::kHomeCoordinate),
                 0);
        QCOMPARE(KeychainHelper::getCoordinate(shared, KeychainHelper::kHomeCoordinate),
                 std::optional(Coordinate{52.52, 13.405}));

        // Empty text deletes the item.
        QCOMPARE(KeychainHelper::set(shared, QString(), KeychainHelper::kHomeAddress), 0);
        QCOMPARE(KeychainHelper::get(shared, KeychainHelper::kHomeAddress), std::nullopt);
        KeychainHelper::remove(shared, KeychainHelper::kHomeCoordinate);
        QCOMPARE(KeychainHelper::getCoordinate(shared, KeychainHelper::kHomeCoordinate), std::nullopt);

        // The one-time move does nothing in a test run, old keys or not.
        UserDefaults &defaults = UserDefaults::standard();
        // Planted on purpose, since a move that did run would pick up this key.
        QVERIFY(defaults.set(QStringLiteral("mapboxAPIKey"), QStringLiteral("pk.old")));
        KeychainHelper::migrateFromUserDefaultsIfNeeded(defaults, shared);
        QCOMPARE(KeychainHelper::get(shared, KeychainHelper::kMapboxAPIKey), std::nullopt);
        QVERIFY(defaults.contains(QStringLiteral("mapboxAPIKey")));
        QVERIFY(!defaults.contains(KeychainHelper::kMigrationCompleteKey));
        // The standard defaults outlive this test, so the planted key must not stay behind.
        defaults.remove(QStringLiteral("mapboxAPIKey"));
    }

    // get returns nullopt for each row; the rows differ in whether a log line is due. A missing
    // item or service stays silent, a refused read does not.
    void readFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("locked") << SecretStatus::interactionNotAllowed << true;
        QTest::newRow("denied") << SecretStatus::authFailed << true;
        QTest::newRow("no item") << SecretStatus::itemNotFound << false;
        QTest::newRow("no service") << SecretStatus::notAvailable << false;
    }

    void readFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, logged);
        test::FakeSecretStore store;
        // The item really exists, so nullopt can only come from the failing read and not from an
        // empty store.
        store.write(KeychainHelper::kWorkAddress, "kept");
        store.failReads(KeychainHelper::kWorkAddress, status);
        LogWatch log;
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kWorkAddress), std::nullopt);
        // The line names the key and the status but not the stored value. Whole lists are
        // compared, so a surplus line fails too.
        const QStringList expected =
            logged ? QStringList{QStringLiteral("keychain item unreadable by this signature "
                                                "key=workAddress status=") +
                                 QString::number(status)}
                   : QStringList{};
        QCOMPARE(log.lines(), expected);
    }

    void dataThatIsNotUtf8ReadsAsNothing()
    {
        test::FakeSecretStore store;
        // The byte 0xff never occurs in valid UTF-8, so get has to give nullopt and not text with
        // replacement characters.
        store.write(KeychainHelper::kWorkAddress, QByteArray("\xff\xfe", 2));
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kWorkAddress), std::nullopt);
    }

    void failedWriteIsLoggedAndReported()
    {
        test::FakeSecretStore store;
        // Without an account name the failure applies to writes of every account.
        store.failWrites(QString(), SecretStatus::notAvailable);
        LogWatch log;
        QCOMPARE(KeychainHelper::set(store, QStringLiteral("secret key"), KeychainHelper::kMapboxAPIKey),
                 SecretStatus::notAvailable);
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("keychain write failed key=mapboxAPIKey status=-25291")});
        // The key may be logged, the value may not. This check still holds the rule if the wording
        // compared above is changed one day.
        QVERIFY(!log.lines().join(QString()).contains(QStringLiteral("secret key")));
    }

    // Mixes complete, partial and odd old values in one move. Texts keep their name as the
    // account, a latitude and longitude pair becomes one item, and the latitude key decides
    // whether there is a pair to move at all.
    void migrationMovesOldValues()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        defaults.setValues({
            {QStringLiteral("mapboxAPIKey"), QStringLiteral("pk.legacy")},
            {QStringLiteral("homeAddress"), QStringLiteral("1 Main Street")},
            {QStringLiteral("workAddress"), QString()}, // empty: left untouched
            {QStringLiteral("homeLatitude"), 52.52},
            {QStringLiteral("homeLongitude"), 13.405},
            {QStringLiteral("workLatitude"), 12.5},                     // longitude missing: 0
            {QStringLiteral("devHomeLongitude"), 9.0},                  // no latitude: left untouched
            {QStringLiteral("devWorkLatitude"), QStringLiteral("abc")}, // not numeric: 0
        });
        test::FakeSecretStore store;
        QVERIFY(KeychainHelper::migrate(defaults, store));

        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kMapboxAPIKey),
                 std::optional(QStringLiteral("pk.legacy")));
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kHomeAddress),
                 std::optional(QStringLiteral("1 Main Street")));
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kWorkAddress), std::nullopt);
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kHomeCoordinate),
                 std::optional(QStringLiteral("52.52,13.405")));
        // Only the latitude 12.5 was there, and the missing longitude counts as 0.
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kWorkCoordinate),
                 std::optional(QStringLiteral("12.5,0.0")));
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kDevHomeCoordinate), std::nullopt);
        // The latitude "abc" reads as 0 and the longitude is missing, so the pair becomes 0.0,0.0.
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kDevWorkCoordinate),
                 std::optional(QStringLiteral("0.0,0.0")));

        // A second object on the same path reads what reached the disk, independent of anything
        // held in memory by the first.
        const UserDefaults reread(defaults.filePath());
        QCOMPARE(reread.dictionaryRepresentation().keys(),
                 (QStringList{QStringLiteral("devHomeLongitude"), KeychainHelper::kMigrationCompleteKey,
                              QStringLiteral("workAddress")}));
        QCOMPARE(reread.object(KeychainHelper::kMigrationCompleteKey), QVariant(true));

        // Done once: later old keys stay where they are.
        defaults.set(QStringLiteral("mapboxAPIKey"), QStringLiteral("pk.newer"));
        // Calls are counted because writing equal values again would leave the store's content
        // unchanged and go unnoticed.
        const int writesBefore = store.writeCalls();
        QVERIFY(KeychainHelper::migrate(defaults, store));
        QCOMPARE(store.writeCalls(), writesBefore);
        QVERIFY(defaults.contains(QStringLiteral("mapboxAPIKey")));
    }

    // keptKeys lists, in sorted order, the old keys that must survive. A coordinate item is fed by
    // two old keys, so its failure keeps both.
    void migrationKeepsWhatCouldNotBeStored_data()
    {
        QTest::addColumn<QString>("failingAccount");
        QTest::addColumn<QStringList>("keptKeys");
        QTest::newRow("store unavailable")
            << QString() << QStringList{"homeAddress", "homeLatitude", "homeLongitude", "mapboxAPIKey"};
        QTest::newRow("one coordinate fails")
            << QStringLiteral("homeCoordinate") << QStringList{"homeLatitude", "homeLongitude"};
        QTest::newRow("one text fails") << QStringLiteral("mapboxAPIKey") << QStringList{"mapboxAPIKey"};
    }

    void migrationKeepsWhatCouldNotBeStored()
    {
        QFETCH(QString, failingAccount);
        QFETCH(QStringList, keptKeys);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        defaults.setValues({
            {QStringLiteral("mapboxAPIKey"), QStringLiteral("pk.legacy")},
            {QStringLiteral("homeAddress"), QStringLiteral("1 Main Street")},
            {QStringLiteral("homeLatitude"), 52.52},
            {QStringLiteral("homeLongitude"), 13.405},
        });
        test::FakeSecretStore store;
        store.failWrites(failingAccount, SecretStatus::interactionNotAllowed);
        // One failed item makes the result false, though the others have already moved: if
        // mapboxAPIKey fails, only that key remains. The completion mark is absent from keptKeys,
        // and that is what allows another try.
        QVERIFY(!KeychainHelper::migrate(defaults, store));
        QCOMPARE(UserDefaults(defaults.filePath()).dictionaryRepresentation().keys(), keptKeys);

        // The next launch tries again and finishes the move.
        store.clearFailures();
        QVERIFY(KeychainHelper::migrate(defaults, store));
        QCOMPARE(defaults.dictionaryRepresentation().keys(),
                 QStringList{KeychainHelper::kMigrationCompleteKey});
        // In the rows with a single failing item, one of the two values checked here was stored by
        // the first run and the other by the retry, so the retry must not lose earlier results.
        QCOMPARE(KeychainHelper::get(store, KeychainHelper::kMapboxAPIKey),
                 std::optional(QStringLiteral("pk.legacy")));
        QCOMPARE(KeychainHelper::getCoordinate(store, KeychainHelper::kHomeCoordinate),
                 std::optional(Coordinate{52.52, 13.405}));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(KeychainHelperTest)
#include "tst_keychainhelper.moc"
