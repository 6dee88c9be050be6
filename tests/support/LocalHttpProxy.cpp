/*
 * Takes proxy requests on a loopback port, records each request head and joins the client to a
 * server on this machine. Control runs from onNewConnection through onReadyRead, which gathers
 * bytes until the head is complete, to relay, which works out the target, refuses foreign hosts
 * and opens a second socket. Once that socket connects, joinSockets copies bytes both ways and
 * HTTP is no longer parsed, so one client connection yields at most one recorded request. The work
 * is driven by socket signals, so the event loop must run for a client to get an answer.
 */
#include "support/LocalHttpProxy.h"

#include <QPointer>
#include <QTcpSocket>

namespace tolvane::test {

namespace {

bool isThisMachine(const QString &host)
{
    return host == QLatin1String("127.0.0.1") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// Passes what arrives on either socket to the other until one of them closes.
void joinSockets(QTcpSocket *client, QTcpSocket *upstream)
{
    // Either socket can be deleted while the other still emits, so the lambdas hold guarded
    // pointers instead of raw ones.
    const QPointer<QTcpSocket> guardedClient(client);
    const QPointer<QTcpSocket> guardedUpstream(upstream);
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [guardedClient, guardedUpstream] {
        if (guardedClient && guardedUpstream)
            guardedUpstream->write(guardedClient->readAll());
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, client, [guardedClient, guardedUpstream] {
        if (guardedClient && guardedUpstream)
            guardedClient->write(guardedUpstream->readAll());
    });
    // The last bytes of an answer may still be unread when the server closes, so they are passed
    // on first; disconnectFromHost then sends what is pending before it closes.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [guardedClient, guardedUpstream] {
        if (guardedClient && guardedUpstream)
            guardedClient->write(guardedUpstream->readAll());
        if (guardedClient)
            guardedClient->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, upstream, [guardedUpstream] {
        if (guardedUpstream)
            guardedUpstream->disconnectFromHost();
    });
}

} // namespace

QByteArray LocalHttpProxy::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpProxy::LocalHttpProxy(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpProxy::onNewConnection);
}

LocalHttpProxy::~LocalHttpProxy()
{
    m_server.close();
}

bool LocalHttpProxy::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray LocalHttpProxy::address() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort());
}

void LocalHttpProxy::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void LocalHttpProxy::onReadyRead(QTcpSocket *client)
{
    // A head may arrive in pieces; the part so far is kept as a property of the socket and goes
    // away with it.
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        client->setProperty("head", head);
        return;
    }
    // The rest of the connection is relayed, not read here.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    // value() gives an empty array for a missing part, so a malformed request line leads to an
    // empty host and a 403 in relay.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_requests.append(request);
    relay(client, request, head.mid(end + 4));
}

void LocalHttpProxy::relay(QTcpSocket *client, const Request &request, const QByteArray &rest)
{
    QString host;
    int port = 0;
    QByteArray forwarded;
    if (request.method == "CONNECT") {
        const qsizetype colon = request.target.lastIndexOf(':');
        host = QString::fromLatin1(request.target.left(colon));
        port = request.target.mid(colon + 1).toInt();
    } else {
        const QUrl target = QUrl::fromEncoded(request.target);
        host = target.host();
        port = target.port(80);
        forwarded = request.method + ' ' + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                    " HTTP/1.1\r\n";
        for (const auto &[name, value] : request.headers) {
            if (!name.startsWith("Proxy-") && name.compare("Connection", Qt::CaseInsensitive) != 0)
                forwarded += name + ": " + value + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n" + rest;
    }
    if (!isThisMachine(host) || port <= 0) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // As a child of the client, the upstream socket is deleted with it.
    auto *upstream = new QTcpSocket(client);
    const bool tunnel = request.method == "CONNECT";
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, tunnel, forwarded, rest] {
        joinSockets(client, upstream);
        if (tunnel) {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            upstream->write(rest);
        } else {
            upstream->write(forwarded);
        }
        // What the client sent meanwhile.
        if (client->bytesAvailable() > 0)
            upstream->write(client->readAll());
    });
    // A server closing its side is a normal end, which joinSockets handles; aborting there would
    // throw away bytes the client has not received.
    connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->abort();
    });
    upstream->connectToHost(QHostAddress::LocalHost, quint16(port));
}

} // namespace tolvane::test
