/*
 * Answers HTTP requests on a loopback port with scripted responses and records what was asked.
 * Bytes pass from onNewConnection to onReadyRead, which buffers them per socket and cuts out
 * complete requests; answer then picks a response by path, and write sends it at once or after a
 * timer, leaving endless bodies to streamEndlessly. The routes, buffers and counters have no lock,
 * so a server is to be used on the thread it lives on. LocalHttpServerThread keeps to that by
 * running its calls on the server's thread and waiting for them.
 */
#include "support/LocalHttpServer.h"

#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tolvane::test {

// The first header that matches in any letter case wins; a missing header and an empty one both
// give an empty array.
QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpServer::Response LocalHttpServer::Response::json(QByteArray body, int status)
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    return r;
}

LocalHttpServer::Response LocalHttpServer::Response::text(QByteArray body, int status)
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain"));
    return r;
}

LocalHttpServer::Response LocalHttpServer::Response::redirect(const QByteArray &location, int status)
{
    Response r = text("moved", status);
    r.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
    return r;
}

namespace {

// How long an endless body goes on at most, whatever the client does.
constexpr std::chrono::seconds kEndlessLimit{60};
// Written ahead of the client at most; more is written as it reads.
constexpr qint64 kEndlessAhead = 256 * 1024;

// Frames data as one HTTP chunk with its size in hexadecimal: 1000 bytes are announced as "3e8".
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// A gzip stream of zeros that is flushed after every piece and never finished.
class EndlessGzip {
public:
    // Adding 16 to the window bits makes zlib write a gzip header instead of a zlib one.
    EndlessGzip() { deflateInit2(&m_stream, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY); }
    ~EndlessGzip() { deflateEnd(&m_stream); }
    // The zlib state belongs to one stream; a copy would end it twice.
    EndlessGzip(const EndlessGzip &) = delete;
    EndlessGzip &operator=(const EndlessGzip &) = delete;

    // Compresses another mebibyte of zeros into the same stream, which comes to roughly a
    // kilobyte. The sync flush pushes out all pending output, so a client can decode each piece as
    // it arrives.
    QByteArray next()
    {
        static const QByteArray zeros(1024 * 1024, '\0');
        QByteArray out;
        char buffer[16 * 1024];
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        m_stream.avail_in = uInt(zeros.size());
        // A full output buffer may mean that more is waiting, so the loop ends only when room is
        // left over and the input is used up.
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, Z_SYNC_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || m_stream.avail_in > 0);
        return out;
    }

private:
    // Zeroed, so that zlib finds null allocators and uses its own.
    z_stream m_stream{};
};

} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

// Port 0 lets the system pick a free port; port() and url() are useful only after this has
// succeeded.
bool LocalHttpServer::start()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LocalHttpServer::startTls(const QString &certificate)
{
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(fixture(QStringLiteral("tls/%1.pem").arg(certificate)), QSsl::Pem);
    const QSslKey key(fixture(QStringLiteral("tls/%1.key").arg(certificate)), QSsl::Ec, QSsl::Pem);
    // Given up before a server exists, so port() stays 0 if none was started earlier.
    if (chain.isEmpty() || key.isNull() || !QSslSocket::supportsSsl())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    // Counted at the start of a handshake, so one that fails raises this count but not the
    // connection count.
    connect(server.get(), &QSslServer::startedEncryptionHandshake, this, [this] { ++m_handshakeCount; });
    // Emitted once a client's handshake completed.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::onNewConnection);
    m_server = std::move(server);
    m_tls = true;
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl LocalHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

void LocalHttpServer::setRoute(const QString &path, Response response)
{
    // A fixed response is a sequence of one, which repeats. Setting a path again replaces its
    // route and starts from the first response.
    m_routes[path] = Route{{std::move(response)}, 0, {}};
}

void LocalHttpServer::setRouteSequence(const QString &path, QList<Response> responses)
{
    m_routes[path] = Route{std::move(responses), 0, {}};
}

void LocalHttpServer::setRouteHandler(const QString &path, Handler handler)
{
    m_routes[path] = Route{{}, 0, std::move(handler)};
}

void LocalHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

// The count is the total recorded since the last clearRequests, not the number of new ones: with
// two recorded, waiting for three needs one more.
bool LocalHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return requestCount() >= count;
}

int LocalHttpServer::openConnectionCount() const
{
    // Entries of deleted sockets stay in the list as null pointers until stop, so both the pointer
    // and the state are tested.
    return int(std::count_if(m_sockets.cbegin(), m_sockets.cend(), [](const QPointer<QTcpSocket> &socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

// Closes the listener first, so that no client joins during the clean-up. Each socket is cut off
// from this object before abort, which would otherwise run the disconnected handler in the middle
// of the loop. Routes, recorded requests and counters are kept.
void LocalHttpServer::stop()
{
    if (m_server)
        m_server->close();
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    m_sockets.clear();
    m_buffers.clear();
    m_connectionNumbers.clear();
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_sockets.append(socket);
        // Counted up before use, so the first connection is number 1.
        m_connectionNumbers.insert(socket, ++m_connectionCount);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_connectionNumbers.remove(socket);
            socket->deleteLater();
        });
        // What came with the handshake is not announced again.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read can hold several requests or only part of one; complete ones are answered in order
    // and the remainder waits in the buffer.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.rawTarget = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(std::pair(name, value));
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // With the blank line at offset 60 and a Content-Length of 10, 74 bytes are needed; until
        // then the head is parsed again on each read. Without that header the body counts as
        // empty.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        request.connection = m_connectionNumbers.value(socket);
        buffer.remove(0, headerEnd + 4 + contentLength);

        // "/a%20b?x=1" gives the path "/a b" and the raw query "x=1", so routes must be named by
        // their decoded path.
        const qsizetype question = request.rawTarget.indexOf('?');
        const QByteArray rawPath = question < 0 ? request.rawTarget : request.rawTarget.left(question);
        request.rawQuery = question < 0 ? QByteArray() : request.rawTarget.mid(question + 1);
        request.path = QUrl::fromPercentEncoding(rawPath);
        request.query = QUrlQuery(QString::fromUtf8(request.rawQuery));
        // Recorded before it is answered, so stalled and dropped requests count too.
        m_requests.append(request);
        emit requestReceived();
        answer(socket, request);
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    // A route with neither a handler nor responses sends this default: status 200 and an empty
    // body.
    Response response;
    auto it = m_routes.find(request.path);
    if (it != m_routes.end()) {
        Route &route = it.value();
        if (route.handler) {
            response = route.handler(request);
        } else if (!route.sequence.isEmpty()) {
            // With two responses, the third request has next at 2, which is capped to index 1, so
            // the last one repeats.
            response = route.sequence.value(std::min<qsizetype>(route.next, route.sequence.size() - 1));
            ++route.next;
        }
    } else if (m_fallback) {
        response = m_fallback(request);
    } else {
        response = Response::text("not found", 404);
    }

    if (response.stall)
        return;
    if (response.delayMs > 0) {
        // The client may leave during the delay, so the socket is guarded and the response copied
        // into the timer's lambda.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
            if (guarded)
                write(guarded, response);
        });
        return;
    }
    write(socket, response);
}

// The checks set a precedence: dropping the connection wins over raw bytes, these over an endless
// body, and that over the ordinary answer.
void LocalHttpServer::write(QTcpSocket *socket, const Response &response)
{
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    if (!response.raw.isEmpty()) {
        // Unlike abort, disconnectFromHost sends the pending bytes before closing.
        socket->write(response.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    bool hasType = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        hasType = hasType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType)
        out += "Content-Type: application/octet-stream\r\n";
    if (response.endless != Response::Endless::no) {
        out += "Transfer-Encoding: chunked\r\n";
        if (response.endless == Response::Endless::gzip)
            out += "Content-Encoding: gzip\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        streamEndlessly(socket, response);
        return;
    }
    QByteArray body = response.body;
    // Compressed before the framing below, so that the length or the chunk sizes describe the
    // bytes actually sent.
    if (response.deflate) {
        // qCompress gives a zlib stream behind a four-byte length of its own.
        body = qCompress(body, 9).mid(4);
        out += "Content-Encoding: deflate\r\n";
    }
    if (response.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
        QByteArray chunks;
        // A body of 2500 bytes goes out in pieces of 1000, 1000 and 500.
        for (qsizetype at = 0; at < body.size(); at += 1000)
            chunks += chunk(body.mid(at, 1000));
        body = chunks + chunk({}) + "\r\n";
    } else if (!response.lengthless) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // A body without a length ends only where the connection does, so it overrides keep-alive.
    const bool keepAlive = m_keepAlive && !response.lengthless;
    out += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    out += body;
    socket->write(out);
    if (!keepAlive)
        socket->disconnectFromHost();
}

void LocalHttpServer::streamEndlessly(QTcpSocket *socket, const Response &response)
{
    const QByteArray piece = chunk(response.body.isEmpty() ? QByteArray(64 * 1024, 'x') : response.body);
    // Shared because each signal connection below holds its own copy of pump, and all copies must
    // continue the same gzip stream.
    auto gzip = response.endless == Response::Endless::gzip ? std::make_shared<EndlessGzip>() : nullptr;
    const QDeadlineTimer deadline(kEndlessLimit);
    QPointer<QTcpSocket> guarded(socket);
    // Over TLS what was written is encrypted at once into a buffer of its own: that counts as not yet
    // sent too, or the stream would run ahead of the client without bound.
    auto *secure = qobject_cast<QSslSocket *>(socket);
    const auto unsent = [secure](const QTcpSocket &open) {
        return open.bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
    };
    // Runs whenever the client took some: the stream goes only as fast as it is read. A client that
    // goes takes the socket, and so the stream, with it.
    const auto pump = [this, guarded, piece, gzip, deadline, unsent] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
            return;
        if (deadline.hasExpired()) {
            guarded->abort();
            return;
        }
        // The limit is tested before each write, so the last piece may overshoot it: on a plain
        // socket with nothing pending, four default pieces are written. The cap of 16 rounds
        // returns control to the event loop even if the client reads very fast.
        for (int i = 0; i < 16 && unsent(*guarded) < kEndlessAhead; ++i) {
            const QByteArray data = gzip ? chunk(gzip->next()) : piece;
            guarded->write(data);
            // Includes the chunk framing, not just the body bytes.
            m_endlessBytes += data.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    if (secure)
        connect(secure, &QSslSocket::encryptedBytesWritten, socket, pump);
    // Also when the client stops reading but stays.
    QTimer::singleShot(kEndlessLimit, socket, [guarded] {
        if (guarded)
            guarded->abort();
    });
    // Starts the body at once instead of waiting for the first bytesWritten signal.
    pump();
}

LocalHttpServerThread::LocalHttpServerThread(const std::function<void(LocalHttpServer &)> &setUp,
                                             Security security)
{
    // The thread must run and own m_context before the call below, which is queued to that object
    // and blocks until it is done. Because of the wait, setUp can be captured by reference and
    // m_base read afterwards without a lock.
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_context,
        [this, &setUp, security] {
            // Created on the server's thread, so that its sockets and timers work with that
            // thread's event loop.
            m_server = new LocalHttpServer;
            // On failure m_base stays empty, which isListening reports, and setUp is not run.
            if (!(security == Security::tls ? m_server->startTls() : m_server->start()))
                return;
            // The server already listens here, but connections are taken up only when the event
            // loop resumes, by which time the routes are set.
            setUp(*m_server);
            m_base = m_server->url(QString()).toString();
        },
        Qt::BlockingQueuedConnection);
}

// The server is deleted on the thread its sockets belong to, and the call waits for that. Only
// then is the thread told to quit and waited for, since a QThread must not be destroyed while it
// runs.
LocalHttpServerThread::~LocalHttpServerThread()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            m_server = nullptr;
            m_context->deleteLater(); // gone when the thread ends
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl LocalHttpServerThread::url(const QString &path) const
{
    return QUrl(m_base + path);
}

// Must not be called from the server's own thread, such as from a route handler: the blocking call
// would wait for itself. Without a server the result is a zero value.
template <typename T> T LocalHttpServerThread::ask(T (LocalHttpServer::*read)() const) const
{
    T value{};
    QMetaObject::invokeMethod(
        m_context,
        [this, read, &value] {
            if (m_server)
                value = (m_server->*read)();
        },
        Qt::BlockingQueuedConnection);
    return value;
}

int LocalHttpServerThread::requestCount() const
{
    return ask(&LocalHttpServer::requestCount);
}

int LocalHttpServerThread::openConnectionCount() const
{
    return ask(&LocalHttpServer::openConnectionCount);
}

qint64 LocalHttpServerThread::endlessBytesWritten() const
{
    return ask(&LocalHttpServer::endlessBytesWritten);
}

} // namespace tolvane::test
