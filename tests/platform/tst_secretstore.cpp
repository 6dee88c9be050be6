#include "platform/storage/LibsecretStore.h"
#include "platform/storage/MemorySecretStore.h"
#include "platform/system/RunEnvironment.h"

#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

#include <thread>

using namespace tolvane;

namespace {

// A service name of the tests' own, so a run outside the private keyring never touches the
// program's real items.
const QString kTestService = QStringLiteral("app.tolvane.Tolvane.tests");

// Records on which thread each write and delete ran.
class ThreadRecordingStore : public MemorySecretStore {
public:
    QList<std::thread::id> threads;
    QStringList order;

protected:
    int writeItem(const QString &account, const QByteArray &data) override
    {
        threads.append(std::this_thread::get_id());
        order.append(account);
        return MemorySecretStore::writeItem(account, data);
    }
    int removeItem(const QString &account) override
    {
        threads.append(std::this_thread::get_id());
        order.append(QStringLiteral("-") + account);
        return MemorySecretStore::removeItem(account);
    }
};

// How many items the Secret Service holds for the account, locked or not.
int itemCount(const QString &account)
{
    const SecretSchema schema = {"app.tolvane.Tolvane.GenericPassword",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (!service)
        return -1;
    GHashTable *attrs = secret_attributes_build(&schema, "service", kTestService.toUtf8().constData(),
                                                "account", account.toUtf8().constData(), nullptr);
    GList *items = secret_service_search_sync(service, &schema, attrs, SECRET_SEARCH_ALL, nullptr, nullptr);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attrs);
    g_object_unref(service);
    return count;
}

} // namespace

class SecretStoreTest : public QObject {
    Q_OBJECT
private slots:
    void testRunUsesMemory()
    {
        QVERIFY(RunEnvironment::isTestRun());
        QVERIFY(dynamic_cast<MemorySecretStore *>(&SecretStore::shared()));
    }

    void memoryStore_data()
    {
        // Steps: "w account data" writes, "r account" reads, "d account" deletes; each gives
        // "status" or "status:data" in `expected`.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("read of nothing") << QStringList{"r a"} << QStringList{"-25300"};
        QTest::newRow("write then read") << QStringList{"w a one", "r a"} << QStringList{"0", "0:one"};
        QTest::newRow("second write updates")
            << QStringList{"w a one", "w a two", "r a"} << QStringList{"0", "0", "0:two"};
        QTest::newRow("delete then read")
            << QStringList{"w a one", "d a", "r a"} << QStringList{"0", "0", "-25300"};
        QTest::newRow("delete of nothing") << QStringList{"d a"} << QStringList{"-25300"};
        QTest::newRow("accounts are apart") << QStringList{"w a one", "w b two", "d a", "r b", "r a"}
                                            << QStringList{"0", "0", "0", "0:two", "-25300"};
    }

    void memoryStore()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        MemorySecretStore store;
        QStringList results;
        for (const QString &step : std::as_const(steps)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            if (parts[0] == QLatin1String("w")) {
                results.append(QString::number(store.write(parts[1], parts[2].toUtf8())));
            } else if (parts[0] == QLatin1String("d")) {
                results.append(QString::number(store.remove(parts[1])));
            } else {
                const SecretRead read = store.read(parts[1]);
                results.append(read.status == SecretStatus::success
                                   ? QStringLiteral("0:") + QString::fromUtf8(read.data)
                                   : QString::number(read.status));
            }
        }
        QCOMPARE(results, expected);
    }

    void writesRunInOrderOnOneWorker()
    {
        ThreadRecordingStore store;
        QCOMPARE(store.write(QStringLiteral("a"), "1"), SecretStatus::success);
        // A batch queued on the worker may write through the same store without deadlocking.
        store.writeQueue().async([&store] {
            store.write(QStringLiteral("b"), "2");
            store.remove(QStringLiteral("a"));
        });
        QCOMPARE(store.write(QStringLiteral("c"), "3"), SecretStatus::success);
        store.writeQueue().waitUntilIdle();
        QCOMPARE(store.order, (QStringList{"a", "b", "-a", "c"}));
        QCOMPARE(store.threads.size(), 4);
        for (const std::thread::id &id : std::as_const(store.threads)) {
            QCOMPARE(id, store.threads.first());
            QVERIFY(id != std::this_thread::get_id());
        }
    }

    void libsecretRoundTrip()
    {
        LibsecretStore store(kTestService);
        const QString account = QStringLiteral("roundTrip");
        const SecretRead first = store.read(account);
        if (first.status == SecretStatus::notAvailable) {
            if (qEnvironmentVariableIsSet("TOLVANE_TEST_KEYRING"))
                QFAIL("the private keyring of scripts/test is not reachable");
            QSKIP("no Secret Service in this session (scripts/test provides one)");
        }
        store.remove(account);

        QCOMPARE(store.write(account, "first value"), SecretStatus::success);
        QCOMPARE(itemCount(account), 1);
        SecretRead read = store.read(account);
        QCOMPARE(read.status, SecretStatus::success);
        QCOMPARE(read.data, QByteArray("first value"));

        QCOMPARE(store.write(account, "zweiter Wert ☕"), SecretStatus::success);
        QCOMPARE(itemCount(account), 1); // updated in place, not added again
        read = store.read(account);
        QCOMPARE(read.status, SecretStatus::success);
        QCOMPARE(QString::fromUtf8(read.data), QStringLiteral("zweiter Wert ☕"));

        QCOMPARE(store.remove(account), SecretStatus::success);
        QCOMPARE(itemCount(account), 0);
        QCOMPARE(store.read(account).status, SecretStatus::itemNotFound);
        QCOMPARE(store.remove(account), SecretStatus::itemNotFound);
    }

    // Several accounts in one search: each answered as a single read would be, a missing one as
    // not found, and another service's item of the same account name never mixed in.
    void libsecretBatchedRead()
    {
        LibsecretStore store(kTestService);
        LibsecretStore other(kTestService + QStringLiteral(".other"));
        const QString home = QStringLiteral("batchHome");
        const QString work = QStringLiteral("batchWork");
        const QString missing = QStringLiteral("batchMissing");
        if (store.read(home).status == SecretStatus::notAvailable) {
            if (qEnvironmentVariableIsSet("TOLVANE_TEST_KEYRING"))
                QFAIL("the private keyring of scripts/test is not reachable");
            QSKIP("no Secret Service in this session (scripts/test provides one)");
        }
        for (const QString &account : {home, work, missing})
            store.remove(account);
        other.remove(missing);
        QCOMPARE(store.write(home, "1 Home Road"), SecretStatus::success);
        QCOMPARE(store.write(work, "Müllerstraße 10"), SecretStatus::success);
        QCOMPARE(other.write(missing, "not this service's"), SecretStatus::success);

        const QHash<QString, SecretRead> reads = store.readAll({home, work, missing});
        QCOMPARE(reads.size(), 3);
        QCOMPARE(reads.value(home).status, SecretStatus::success);
        QCOMPARE(reads.value(home).data, QByteArray("1 Home Road"));
        QCOMPARE(reads.value(work).status, SecretStatus::success);
        QCOMPARE(QString::fromUtf8(reads.value(work).data), QStringLiteral("Müllerstraße 10"));
        QCOMPARE(reads.value(missing).status, SecretStatus::itemNotFound);
        // The batch answers as one read per account would.
        for (const QString &account : {home, work, missing}) {
            const SecretRead single = store.read(account);
            QCOMPARE(reads.value(account).status, single.status);
            QCOMPARE(reads.value(account).data, single.data);
        }

        for (const QString &account : {home, work})
            store.remove(account);
        other.remove(missing);
    }

    void missingSecretServiceFailsFast()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/tolvane-no-bus"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TOLVANE_STORAGE_PROBE),
                      {QStringLiteral("secret"), kTestService, QStringLiteral("nobus")});
        QVERIFY2(process.waitForFinished(30000), "the secret store hung without a bus");
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        const QRegularExpression shape(
            QStringLiteral("^read=(-?\\d+) write=(-?\\d+) remove=(-?\\d+) ms=(\\d+)$"));
        const QRegularExpressionMatch match = shape.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        const QString notAvailable = QString::number(SecretStatus::notAvailable);
        QCOMPARE(match.captured(1), notAvailable);
        QCOMPARE(match.captured(2), notAvailable);
        QCOMPARE(match.captured(3), notAvailable);
        QVERIFY2(match.captured(4).toInt() < 2000, qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
