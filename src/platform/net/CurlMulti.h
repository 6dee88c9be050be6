#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

class QSocketNotifier;

namespace tolvane {

// One libcurl multi handle driven by this thread's event loop: curl says which sockets to watch and
// when it wants to be called again, a `QSocketNotifier` per socket and direction and one `QTimer` do
// so, and curl reads a socket only when its notifier fires. There is no thread of its own (only the
// name lookups run on curl's resolver threads, which read no answer): while this thread is busy,
// nothing is read and TCP holds the sender back. The transfers it runs share one pool of connections
// (kept and reused per server, HTTP/2 streams on one connection), one DNS cache and one cache of TLS
// sessions.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // Called once when curl ended a transfer, never from inside a curl call.
    using Finished = std::function<void(CURLcode result)>;

    explicit CurlMulti(QObject *parent = nullptr);
    // Ends every transfer still running without calling it back, then closes every connection.
    ~CurlMulti() override;

    // Starts `easy`, set up by the caller; false when curl refused it.
    bool start(CURL *easy, Finished finished);
    // Ends `easy` at once without calling it back; nothing when it is not running.
    void stop(CURL *easy);

    // The caches a transfer joins (CURLOPT_SHARE): TLS sessions and resolved names.
    CURLSH *share() const { return m_share; }

private:
    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    struct Transfer {
        quint64 id = 0;
        Finished finished;
    };
    // Ended by curl, to be called back.
    struct Ending {
        CURL *easy = nullptr;
        Finished finished;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void forget(curl_socket_t socket);
    // Lets curl act on `socket` (or on its time-outs) and calls back the transfers that ended.
    void act(curl_socket_t socket, int events);
    void takeFinished();

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, SocketWatch> m_sockets;
    QHash<CURL *, Transfer> m_running;
    QHash<quint64, Ending> m_finishing;
    quint64 m_lastId = 0;
};

} // namespace tolvane
