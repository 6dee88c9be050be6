/*
 * Accepts TCP connections on a loopback port and forwards them to a target port, holding each
 * piece of data back for a fixed delay. Relay opens an upstream socket for each client and puts
 * one DelayedPipe on each direction, which queues what it reads with a deadline and writes it out
 * by timer. Sockets and timers live on the relay's own thread; the public methods reach them by
 * blocking queued calls, so calling those from that thread would deadlock.
 */
#include "DelayingRelay.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <deque>
#include <utility>

namespace tolvane::bench {

namespace {

// One direction of one connection: bytes wait for their time, then go out in the order they came;
// the close follows the last of them.
class DelayedPipe : public QObject {
public:
    DelayedPipe(QTcpSocket *from, QTcpSocket *to, std::chrono::milliseconds delay)
        : QObject(from), m_from(from), m_to(to), m_delay(delay)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &DelayedPipe::release);
        connect(from, &QTcpSocket::readyRead, this, &DelayedPipe::take);
        connect(from, &QTcpSocket::disconnected, this, [this] {
            // Bytes still in the socket's buffer must be queued ahead of the close marker.
            take();
            m_pending.push_back({QDeadlineTimer(m_delay, Qt::PreciseTimer), QByteArray(), true});
            schedule();
        });
    }

    void take()
    {
        const QByteArray bytes = m_from->readAll();
        if (bytes.isEmpty())
            return;
        m_pending.push_back({QDeadlineTimer(m_delay, Qt::PreciseTimer), bytes, false});
        schedule();
    }

private:
    struct Piece {
        QDeadlineTimer due;
        QByteArray bytes;
        bool close;
    };

    void schedule()
    {
        // The delay is constant, so the front piece is due first and one timer is enough. With 20
        // ms, pieces read at 0 and 5 ms go out at 20 and 25: the timer is armed for the first,
        // then release() rearms it for the remaining 5.
        if (!m_timer.isActive() && !m_pending.empty())
            m_timer.start(
                std::chrono::milliseconds(std::max<qint64>(0, m_pending.front().due.remainingTime())));
    }

    void release()
    {
        while (!m_pending.empty() && m_pending.front().due.hasExpired()) {
            Piece piece = std::move(m_pending.front());
            m_pending.pop_front();
            // The destination is already deleted: its pieces are dropped, but the queue still
            // drains.
            if (!m_to)
                continue;
            if (piece.close)
                m_to->disconnectFromHost();
            else
                m_to->write(piece.bytes);
        }
        schedule();
    }

    QTcpSocket *m_from;
    QPointer<QTcpSocket> m_to;
    std::chrono::milliseconds m_delay;
    std::deque<Piece> m_pending;
    QTimer m_timer;
};

class Relay : public QObject {
public:
    Relay(quint16 targetPort, std::chrono::milliseconds oneWay) : m_targetPort(targetPort), m_oneWay(oneWay)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                ++connections;
                client->setParent(this);
                // Each pipe is a child of the socket it reads, and upstream is a child of client,
                // so deleting client frees them all.
                auto *upstream = new QTcpSocket(client);
                // What the client sends before the far side is reached waits in its socket.
                connect(upstream, &QTcpSocket::connected, client, [this, client, upstream] {
                    auto *out = new DelayedPipe(client, upstream, m_oneWay);
                    new DelayedPipe(upstream, client, m_oneWay);
                    // Bytes that came before the pipe existed have already emitted readyRead;
                    // without this call they would wait for the next arrival.
                    out->take();
                });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            }
        });
    }

    quint16 listen() { return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0; }

    std::atomic<int> connections = 0;

private:
    QTcpServer m_server;
    quint16 m_targetPort;
    std::chrono::milliseconds m_oneWay;
};

} // namespace

DelayingRelay::DelayingRelay(quint16 targetPort, std::chrono::milliseconds oneWay)
{
    m_thread.start();
    m_relay = new QObject;
    m_relay->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_relay,
        [this, targetPort, oneWay] {
            // Built inside the call so that its server and sockets belong to the relay thread.
            // Blocking makes m_port final before the constructor returns; 0 means listening
            // failed.
            auto *relay = new Relay(targetPort, oneWay);
            relay->setParent(m_relay);
            m_port = relay->listen();
        },
        Qt::BlockingQueuedConnection);
}

DelayingRelay::~DelayingRelay()
{
    // Must precede quit(): the objects are destroyed on their own thread, and without a running
    // event loop this call would never return.
    QMetaObject::invokeMethod(
        m_relay, [this] { delete m_relay; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

int DelayingRelay::connectionCount() const
{
    int count = 0;
    QMetaObject::invokeMethod(
        m_relay,
        [this, &count] {
            for (QObject *child : m_relay->children()) {
                if (auto *relay = dynamic_cast<Relay *>(child))
                    count = relay->connections;
            }
        },
        Qt::BlockingQueuedConnection);
    return count;
}

} // namespace tolvane::bench
