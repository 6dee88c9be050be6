#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

namespace tolvane::test {

// A small HTTP proxy on 127.0.0.1 for tests, as an office network has one: an absolute-form request
// ("GET http://host:port/path") is passed on to its server, a CONNECT opens a tunnel. It reaches
// this machine only (127.0.0.1 and localhost); every other target is refused with 403. Every request
// it receives is recorded.
class LocalHttpProxy : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // as sent: "http://127.0.0.1:8080/x" or "127.0.0.1:8443"
        QList<std::pair<QByteArray, QByteArray>> headers;

        QByteArray header(const QByteArray &name) const;
    };

    explicit LocalHttpProxy(QObject *parent = nullptr);
    ~LocalHttpProxy() override;

    bool start();
    // "http://127.0.0.1:<port>", as the proxy variables name it.
    QByteArray address() const;

    const QList<Request> &requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *client);
    void relay(QTcpSocket *client, const Request &request, const QByteArray &rest);

    QTcpServer m_server;
    QList<Request> m_requests;
};

} // namespace tolvane::test
