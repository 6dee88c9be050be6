#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tolvane {

// One running program per user. The first launch holds a lock file and listens on a user-only local
// socket in the user's runtime folder; a later launch finds the lock taken, sends its links (or
// "reopen") over the socket and ends. The receiving side takes only those two kinds of line, each
// of bounded length, and only from a peer of the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString kReopenMessage = QStringLiteral("reopen");
    static inline const QString kLinkPrefix = QStringLiteral("tolvane:");
    // A line's longest accepted length in bytes, newline excluded.
    static constexpr qsizetype kMaxMessageBytes = 2048;
    // Lines one connection may send before it is dropped.
    static constexpr int kMaxMessagesPerConnection = 16;
    // How long a connection may stay idle before it is dropped.
    static constexpr int kConnectionTimeoutMs = 2000;
    // Connections served at once. A launch sends its lines and ends, so a few cover any real burst
    // of launches. When all are taken, the one open longest gives way to the newcomer once what it
    // sent is read: idle ones can neither pile up descriptors nor keep a launch out.
    static constexpr int kMaxOpenConnections = 16;

    enum class Role { primary, secondary, unavailable };

    // `runtimeFolder`: where the socket and lock live; none picks the user's runtime folder.
    explicit SingleInstance(std::optional<QString> runtimeFolder = std::nullopt, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens (primary), or finds another instance (secondary). Unavailable when
    // the runtime folder is missing or not private to this user: the program then runs on its own.
    Role start();

    // From a secondary launch: sends the lines and waits until they are written, connecting again
    // while the running instance closes the connection before taking them. False when they cannot
    // be handed over within `timeoutMs`.
    bool forward(const QStringList &messages, int timeoutMs = 3000) const;

    // The socket's path; empty before start() or when unavailable.
    QString socketPath() const { return m_socketPath; }
    // Connections being served now (at most kMaxOpenConnections).
    int openConnections() const { return int(m_connections.size()); }
    // Why start() found no usable folder (for the log), else empty.
    QString unavailableReason() const { return m_unavailableReason; }

    // The accepted text of one received line, or none: "reopen", or a "tolvane:" link of printable
    // characters of at most kMaxMessageBytes bytes in valid UTF-8.
    static std::optional<QString> acceptMessage(const QByteArray &line);
    // The lines a launch with these links sends: the links of the program's scheme that would be
    // accepted, or "reopen" when it has no link at all.
    static QStringList messagesForLaunch(const QStringList &links);
    // The user's runtime folder when it exists, belongs to this user and is closed to others.
    static std::optional<QString> privateRuntimeFolder(const QString &folder, QString *reason = nullptr);

signals:
    // One accepted line from a later launch.
    void messageReceived(const QString &message);

private:
    void onNewConnection();
    void readFrom(QLocalSocket *socket);
    void dropOldestConnection();

    std::optional<QString> m_requestedFolder;
    QString m_socketPath;
    QString m_unavailableReason;
    // The open lock file this process holds locked (-1: none).
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    // The connections being served, oldest first.
    QList<QLocalSocket *> m_connections;
};

} // namespace tolvane
