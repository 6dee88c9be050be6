#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;

namespace tolvane::test {

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for tests, plain or over TLS.
// Routes answer with a fixed or scripted response, optionally late or never; every request is
// recorded with the connection it came on.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;         // decoded path, without the query
        QByteArray rawTarget; // the request target exactly as sent
        QByteArray rawQuery;  // the query exactly as sent, without "?"
        QUrlQuery query;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int connection = 0; // the connection it came on, counted from 1 in the order they opened

        QByteArray header(const QByteArray &name) const;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;             // answer this much later
        bool stall = false;          // never answer (the connection stays open)
        bool dropConnection = false; // close the connection without any answer
        bool deflate = false;        // send the body compressed, with "Content-Encoding: deflate"
        bool lengthless = false;     // no Content-Length: the body ends when the connection closes
        bool chunked = false;        // the body in chunks of 1,000 bytes ("Transfer-Encoding: chunked")
        QByteArray raw;              // when set, written as it is instead of an answer built from the above
        // A chunked body that never ends: `body` (64 KiB of "x" when empty) again and again, or a
        // gzip stream of zeros that never finishes. It is written only as fast as the client reads,
        // and stops when the client goes, or after a minute whatever happens.
        enum class Endless { no, chunks, gzip };
        Endless endless = Endless::no;

        static Response json(QByteArray body, int status = 200);
        static Response text(QByteArray body, int status = 200);
        // A redirect to `location` (a path on this server or a whole address).
        static Response redirect(const QByteArray &location, int status = 302);
    };

    using Handler = std::function<Response(const Request &)>;

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1; false when that failed.
    bool start();
    // Listens on 127.0.0.1 for TLS with the certificate and key `tests/fixtures/tls/<certificate>`
    // (.pem, .key): "localhost" names this machine, "elsewhere" another host.
    bool startTls(const QString &certificate = QStringLiteral("localhost"));
    quint16 port() const;
    // "http://127.0.0.1:<port>" (https with TLS) followed by `path`.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Answers built from a `Response` leave the connection open for the next request ("keep-alive")
    // instead of closing it; raw, endless and length-less answers still close it.
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    // Every request to `path` (any method) gets `response`.
    void setRoute(const QString &path, Response response);
    // Each request to `path` takes the next response; the last one repeats.
    void setRouteSequence(const QString &path, QList<Response> responses);
    // Every request to `path` is answered by `handler`.
    void setRouteHandler(const QString &path, Handler handler);
    // Requests to paths without a route; 404 unless set.
    void setFallback(Handler handler);

    const QList<Request> &requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Client connections still open.
    int openConnectionCount() const;
    // Client connections accepted so far (over TLS: those whose handshake completed).
    int connectionCount() const { return m_connectionCount; }
    // TLS handshakes clients started so far.
    int handshakeCount() const { return m_handshakeCount; }
    // Bytes of endless bodies written to clients so far (compressed ones as sent).
    qint64 endlessBytesWritten() const { return m_endlessBytes; }
    // Spins the event loop until `count` requests arrived or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 20000);

    // Closes the listening socket and every open connection.
    void stop();

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void write(QTcpSocket *socket, const Response &response);
    void streamEndlessly(QTcpSocket *socket, const Response &response);

    struct Route {
        QList<Response> sequence;
        int next = 0;
        Handler handler;
    };

    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Route> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, int> m_connectionNumbers;
    QList<QPointer<QTcpSocket>> m_sockets;
    qint64 m_endlessBytes = 0;
    bool m_tls = false;
    bool m_keepAlive = false;
    int m_connectionCount = 0;
    int m_handshakeCount = 0;
};

// A LocalHttpServer that runs on a thread of its own, so that it goes on sending while the test's
// thread is busy. Its routes are set up by `setUp`, on the server's thread, where its handlers also run.
class LocalHttpServerThread {
public:
    // Plain HTTP, or TLS with the "localhost" certificate.
    enum class Security { plain, tls };

    explicit LocalHttpServerThread(const std::function<void(LocalHttpServer &)> &setUp,
                                   Security security = Security::plain);
    ~LocalHttpServerThread();
    LocalHttpServerThread(const LocalHttpServerThread &) = delete;
    LocalHttpServerThread &operator=(const LocalHttpServerThread &) = delete;

    // Whether the server listens.
    bool isListening() const { return !m_base.isEmpty(); }
    // "http://127.0.0.1:<port>" (https with TLS) followed by `path`.
    QUrl url(const QString &path) const;
    // See LocalHttpServer.
    int requestCount() const;
    int openConnectionCount() const;
    qint64 endlessBytesWritten() const;

private:
    // Runs `read` on the server's thread and returns what it gave.
    template <typename T> T ask(T (LocalHttpServer::*read)() const) const;

    QThread m_thread;
    QObject *m_context = nullptr;
    LocalHttpServer *m_server = nullptr;
    QString m_base;
};

} // namespace tolvane::test
