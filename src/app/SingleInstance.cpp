#include "app/SingleInstance.h"

#include "logging/DiagnosticsService.h"
#include "platform/system/ApplicationIdentifier.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

namespace {

const QString kRefusedLine = QStringLiteral("second launch message refused");
const QString kUnreachableLine = QStringLiteral("running instance not reachable");
const char *const kBufferProperty = "tolvaneBuffer";
const char *const kCountProperty = "tolvaneCount";

QString fileIn(const QString &folder, const char *suffix)
{
    return QDir(folder).filePath(QString::fromLatin1(kApplicationIdentifier) + QLatin1String(suffix));
}

// Whether the peer at the other end of a local socket runs as this user.
bool peerIsThisUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

SingleInstance::SingleInstance(std::optional<QString> runtimeFolder, QObject *parent)
    : QObject(parent), m_requestedFolder(std::move(runtimeFolder))
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    // The lock goes with the descriptor; the file stays for the next launch to lock.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::optional<QString> SingleInstance::privateRuntimeFolder(const QString &folder, QString *reason)
{
    const auto fail = [&](const char *why) -> std::optional<QString> {
        if (reason)
            *reason = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (folder.isEmpty())
        return fail("no runtime folder");
    struct stat info {};
    // The folder itself, not where a link points: a link could lead into someone else's folder.
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail("runtime folder missing");
    if (info.st_uid != geteuid())
        return fail("runtime folder belongs to another user");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail("runtime folder open to other users");
    return QDir(folder).absolutePath();
}

SingleInstance::Role SingleInstance::start()
{
    const QString candidate =
        m_requestedFolder.value_or(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    const auto folder = privateRuntimeFolder(candidate, &m_unavailableReason);
    if (!folder)
        return Role::unavailable;

    // The kernel holds the lock for as long as the process lives: a process that is gone leaves no
    // lock behind, and taking it writes nothing to the disk (nor waits for it).
    const QString socketPath = fileIn(*folder, ".socket");
    const int fd = ::open(QFile::encodeName(fileIn(*folder, ".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_unavailableReason = QStringLiteral("lock file not writable");
        return Role::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (held) {
            m_socketPath = socketPath;
            return Role::secondary;
        }
        m_unavailableReason = QStringLiteral("lock file not writable");
        return Role::unavailable;
    }
    m_lockFd = fd;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket file is left holds no listener: the lock was free.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        m_unavailableReason = QStringLiteral("socket not available");
        delete m_server;
        m_server = nullptr;
        return Role::unavailable;
    }
    m_socketPath = socketPath;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Role::primary;
}

namespace {

// One attempt to hand the lines over: connects and writes them. False when no connection could be
// made, or the other side closed it before taking them all.
bool sendOnce(const QString &socketPath, const QByteArray &payload, const QDeadlineTimer &deadline)
{
    const auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remaining()))
        return false;
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining()))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(remaining());
    return true;
}

} // namespace

bool SingleInstance::forward(const QStringList &messages, int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QByteArray payload;
    for (const QString &message : messages)
        payload += message.toUtf8() + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    // The running instance may still be starting (its lock is taken before it listens), or may
    // close a connection before reading it while others crowd in: try again until the time is up.
    while (!sendOnce(m_socketPath, payload, deadline)) {
        if (deadline.hasExpired()) {
            DiagnosticsService::shared().log(kUnreachableLine, LogLevel::error, LogCategory::lifecycle);
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

std::optional<QString> SingleInstance::acceptMessage(const QByteArray &line)
{
    if (line.size() > kMaxMessageBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(line);
    if (decoder.hasError())
        return std::nullopt;
    if (text == kReopenMessage)
        return text;
    if (!text.startsWith(kLinkPrefix))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format || c.isSpace())
            return std::nullopt;
    }
    return text;
}

QStringList SingleInstance::messagesForLaunch(const QStringList &links)
{
    if (links.isEmpty())
        return {kReopenMessage};
    QStringList messages;
    for (const QString &link : links) {
        if (const auto accepted = acceptMessage(link.toUtf8()); accepted && *accepted != kReopenMessage)
            messages.append(*accepted);
    }
    return messages;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            DiagnosticsService::shared().log(kRefusedLine, LogLevel::error, LogCategory::lifecycle);
            socket->abort();
            continue;
        }
        if (m_connections.size() >= kMaxOpenConnections)
            dropOldestConnection();
        m_connections.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.removeOne(socket); });
        // A peer that sends nothing, or never ends, is not kept waiting on.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::dropOldestConnection()
{
    const QPointer<QLocalSocket> oldest = m_connections.takeFirst();
    // Lines it sent that the event loop has not handed over yet are still taken: only waiting
    // gives way, never a launch's lines.
    if (oldest->bytesAvailable() > 0)
        readFrom(oldest);
    else
        oldest->waitForReadyRead(0);
    if (oldest)
        oldest->abort();
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    int count = socket->property(kCountProperty).toInt();
    // Read no more than one line can hold, so a flood is cut off early.
    buffer += socket->read(kMaxMessageBytes + 1 - buffer.size() + 1);
    QList<QString> accepted;
    bool refused = false;
    while (!refused) {
        const qsizetype newline = buffer.indexOf('\n');
        if (newline < 0) {
            refused = buffer.size() > kMaxMessageBytes;
            break;
        }
        const QByteArray line = buffer.left(newline);
        buffer.remove(0, newline + 1);
        const auto message = acceptMessage(line);
        if (!message || ++count > kMaxMessagesPerConnection) {
            refused = true;
            break;
        }
        accepted.append(*message);
        if (socket->bytesAvailable() > 0)
            buffer += socket->read(kMaxMessageBytes + 1 - buffer.size() + 1);
    }
    socket->setProperty(kBufferProperty, buffer);
    socket->setProperty(kCountProperty, count);
    if (refused) {
        DiagnosticsService::shared().log(kRefusedLine, LogLevel::error, LogCategory::lifecycle);
        socket->abort();
    }
    // The socket may be gone once a handler ran; nothing below touches it.
    const QPointer<SingleInstance> self(this);
    for (const QString &message : accepted) {
        if (!self)
            return;
        emit messageReceived(message);
    }
}

} // namespace tolvane
