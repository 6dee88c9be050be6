#include "app/SingleInstance.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/resource.h>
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

// Stands in for another process of the user that holds idle connections: it opens `count` of them
// and opens each again as soon as it is closed, so the server never runs short of them.
class IdleConnectionFlood {
public:
    IdleConnectionFlood(const QString &path, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QLocalSocket(&m_owner);
            QObject::connect(socket, &QLocalSocket::connected, &m_owner, [this, socket] {
                if (!socket->property("wasConnected").toBool()) {
                    socket->setProperty("wasConnected", true);
                    ++m_everConnected;
                }
            });
            QObject::connect(socket, &QLocalSocket::stateChanged, &m_owner,
                             [socket, path](QLocalSocket::LocalSocketState state) {
                                 if (state == QLocalSocket::UnconnectedState)
                                     QMetaObject::invokeMethod(
                                         socket, [socket, path] { socket->connectToServer(path); },
                                         Qt::QueuedConnection);
                             });
            socket->connectToServer(path);
        }
    }
    // The connections that were open at least once.
    int everConnected() const { return m_everConnected; }

private:
    // Declared before the sockets' owner, so it outlives them.
    int m_everConnected = 0;
    QObject m_owner;
};

// The flood runs in this process: a soft open-file limit too low for it is raised.
bool allowOpenFiles(rlim_t needed)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= needed)
        return true;
    if (limit.rlim_max < needed)
        return false;
    limit.rlim_cur = needed;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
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

    // Idle connections cannot pile up: beyond the cap, the longest-open ones are closed at once,
    // and a launch is served again as soon as the held ones are gone.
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
        // Well before the idle time-out: as many as the cap is exceeded by are closed, the first
        // ones made, and the others stay open.
        const auto closedCount = [&] {
            return std::count_if(held.begin(), held.end(), [](const std::unique_ptr<QLocalSocket> &socket) {
                return socket->state() == QLocalSocket::UnconnectedState;
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(), 20, SingleInstance::kConnectionTimeoutMs / 2);
        QCOMPARE(closedCount(), 20);
        QVERIFY(std::all_of(held.begin(), held.begin() + 20, [](const std::unique_ptr<QLocalSocket> &socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        }));
        held.clear();
        // The server sees the held ones go.
        QTRY_COMPARE_WITH_TIMEOUT(first.openConnections(), 0, 20000);
        QVERIFY(received.isEmpty());
        sendRaw(first.socketPath(), "reopen\n");
        QTRY_COMPARE(received.size(), 1);
    }

    // A launch reaches the running instance while a thousand idle connections crowd its socket:
    // the longest-open one gives way to it. The cap on connections served at once holds all along.
    void launchGetsThroughIdleConnections()
    {
        constexpr int kHeld = 1000;
        // The flood's descriptors, the few the server holds and the program's own.
        if (!allowOpenFiles(kHeld + 128))
            QSKIP("the open-file limit is too low to hold a thousand connections in this process");
        RuntimeFolder folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.start(), SingleInstance::Role::primary);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        int mostOpen = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch,
                [&] { mostOpen = std::max(mostOpen, first.openConnections()); });
        watch.start(0);

        IdleConnectionFlood flood(first.socketPath(), kHeld);
        QTRY_COMPARE_WITH_TIMEOUT(flood.everConnected(), kHeld, 60000);

        SingleInstance second(folder.path());
        QCOMPARE(second.start(), SingleInstance::Role::secondary);
        std::atomic<bool> forwarded = false;
        std::unique_ptr<QThread> client(
            QThread::create([&] { forwarded = second.forward({"tolvane://map?from=widget"}); }));
        client->start();
        QTRY_VERIFY(client->isFinished());
        QVERIFY(forwarded);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toString(), QStringLiteral("tolvane://map?from=widget"));
        QCOMPARE(mostOpen, SingleInstance::kMaxOpenConnections);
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
