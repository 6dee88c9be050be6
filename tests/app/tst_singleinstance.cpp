#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>

using namespace tolvane;

namespace {

// A runtime folder as the desktop makes it: owned by the user, closed to everyone else.
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() { chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    QString path() const { return dir.path(); }
};

// Sends raw bytes to the socket; they stay readable for the server after the socket closes.
void sendRaw(const QString &path, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    QVERIFY(socket.waitForConnected(10000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(10000));
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondLaunchForwardsToTheFirst()
    {
        RuntimeFolder folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.start(), SingleInstance::Role::primary);
        QVERIFY(first.socketPath().startsWith(folder.path()));
        QCOMPARE(QFileInfo(first.socketPath()).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        QSignalSpy received(&first, &SingleInstance::messageReceived);

        SingleInstance second(folder.path());
        QCOMPARE(second.start(), SingleInstance::Role::secondary);
        // The blocking client runs on its own thread; the server answers on this one.
        std::atomic<bool> forwarded = false;
        std::unique_ptr<QThread> client(QThread::create([&] {
            forwarded = second.forward({"tolvane://map?from=widget", "reopen"});
        }));
        client->start();
        QTRY_COMPARE(received.size(), 2);
        QVERIFY(client->wait(3000));
        QVERIFY(forwarded);
        QCOMPARE(received[0][0].toString(), QStringLiteral("tolvane://map?from=widget"));
        QCOMPARE(received[1][0].toString(), QStringLiteral("reopen"));
    }

    void refusesOtherTextAndOversizedInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("accepted");

        QTest::newRow("other text") << QByteArray("rm -rf ~\n") << QStringList{};
        QTest::newRow("valid then refused") << QByteArray("reopen\nquit\nreopen\n") << QStringList{"reopen"};
        QTest::newRow("oversized line") << QByteArray(100000, 'x') << QStringList{};
        QTest::newRow("oversized link") << QByteArray("tolvane://map?from=").leftJustified(4000, 'x') + '\n'
                                        << QStringList{};
        QTest::newRow("too many lines")
            << QByteArray("reopen\n").repeated(SingleInstance::kMaxMessagesPerConnection + 5)
            << QStringList(SingleInstance::kMaxMessagesPerConnection, "reopen");
        QTest::newRow("last line without newline") << QByteArray("reopen") << QStringList{};
    }
    void refusesOtherTextAndOversizedInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, accepted);
        RuntimeFolder folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.start(), SingleInstance::Role::primary);
        QSignalSpy received(&first, &SingleInstance::messageReceived);

        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(10000));
        socket.write(bytes);
        socket.flush();
        // The server drops the connection on refusal, or after its idle time-out.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState,
                                  SingleInstance::kConnectionTimeoutMs + 2000);
        QStringList got;
        for (const QList<QVariant> &signal : received)
            got.append(signal[0].toString());
        QCOMPARE(got, accepted);
    }

    // Idle connections cannot pile up: those beyond the cap are closed at once, and a launch is
    // served again as soon as the held ones are gone.
    void connectionsInFlightAreCapped()
    {
        RuntimeFolder folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.start(), SingleInstance::Role::primary);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < SingleInstance::kMaxOpenConnections + 20; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            held.back()->connectToServer(first.socketPath());
            QVERIFY(held.back()->waitForConnected(10000));
        }
        // Well before the idle time-out: every connection beyond the cap is closed, the others
        // stay open.
        const auto closedCount = [&] {
            return std::count_if(held.begin(), held.end(), [](const std::unique_ptr<QLocalSocket> &socket) {
                return socket->state() == QLocalSocket::UnconnectedState;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(), 20, SingleInstance::kConnectionTimeoutMs / 2);
        QCOMPARE(closedCount(), 20);
        held.clear();
        // The server sees the held ones go.
        QTRY_COMPARE_WITH_TIMEOUT(first.openConnections(), 0, 20000);
        QVERIFY(received.isEmpty());
        sendRaw(first.socketPath(), "reopen\n");
        QTRY_COMPARE(received.size(), 1);
    }

    void runtimeFolderMustBePrivate()
    {
        RuntimeFolder folder;
        QVERIFY(SingleInstance::privateRuntimeFolder(folder.path()));

        QString reason;
        chmod(QFile::encodeName(folder.path()).constData(), 0755);
        QVERIFY(!SingleInstance::privateRuntimeFolder(folder.path(), &reason));
        QCOMPARE(reason, QStringLiteral("runtime folder open to other users"));
        SingleInstance open(folder.path());
        QCOMPARE(open.start(), SingleInstance::Role::unavailable);
        QVERIFY(open.socketPath().isEmpty());
        QVERIFY(!QFileInfo::exists(folder.path() + "/app.tolvane.Tolvane.socket"));

        // A link to a private folder is not the folder itself.
        chmod(QFile::encodeName(folder.path()).constData(), 0700);
        QTemporaryDir other;
        const QString link = other.filePath("runtime");
        QVERIFY(QFile::link(folder.path(), link));
        QVERIFY(!SingleInstance::privateRuntimeFolder(link));
        QVERIFY(!SingleInstance::privateRuntimeFolder(other.filePath("missing")));
        QVERIFY(!SingleInstance::privateRuntimeFolder(QString()));
        // Another user's folder (root's, when the tests do not run as root).
        if (geteuid() != 0)
            QVERIFY(!SingleInstance::privateRuntimeFolder(QStringLiteral("/root")));
    }

    void staleSocketOfAGoneInstanceIsReplaced()
    {
        RuntimeFolder folder;
        {
            SingleInstance gone(folder.path());
            QCOMPARE(gone.start(), SingleInstance::Role::primary);
        }
        // A socket file left behind (a crash) does not make the next launch secondary.
        QFile leftover(folder.path() + "/app.tolvane.Tolvane.socket");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        SingleInstance next(folder.path());
        QCOMPARE(next.start(), SingleInstance::Role::primary);
        QSignalSpy received(&next, &SingleInstance::messageReceived);
        sendRaw(next.socketPath(), "reopen\n");
        QTRY_COMPARE(received.size(), 1);
    }

    // The lock lives as long as the process holding it: while another process holds it (here a
    // shell with the system's flock tool on the same file) a launch is secondary; once that process is killed,
    // with no chance to clean up, the next launch is primary at once, with no stale lock to clear.
    void aKilledHolderLeavesNoLock()
    {
        RuntimeFolder folder;
        const QString lockPath = folder.path() + "/app.tolvane.Tolvane.lock";
        QProcess holder;
        // One process from the lock to its end: the shell locks, then becomes the sleeping holder.
        holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec 9>>\"$0\" && flock 9 && echo held && exec sleep 600"),
                                            lockPath});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        {
            SingleInstance whileHeld(folder.path());
            QCOMPARE(whileHeld.start(), SingleInstance::Role::secondary);
        }
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        SingleInstance next(folder.path());
        QCOMPARE(next.start(), SingleInstance::Role::primary);
        // Held now by this process: another launch is secondary.
        SingleInstance another(folder.path());
        QCOMPARE(another.start(), SingleInstance::Role::secondary);
    }

    void unreachableInstanceReportsFailure()
    {
        RuntimeFolder folder;
        SingleInstance nobody(folder.path());
        QVERIFY(!nobody.forward({"reopen"}, 200)); // never started: no path
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
