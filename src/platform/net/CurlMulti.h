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
// (kept and reused per server, HTTP/2 streams on one connection), one DNS cache, one cache of TLS
// sessions and one parsed store of trusted certificates.
//
// curl would read a readable socket again and again within one call (up to a hundred buffers), so a
// fast server could keep this thread from painting: a transfer that took about a buffer since the
// event loop last called in is paused (`tookFromTransfer`) and resumed on the loop's next pass.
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
    // Ends `easy` at once without calling it back; nothing when it is not running. Never waits for a
    // name lookup under way: it goes on by itself on its thread and its answer is dropped.
    void stop(CURL *easy);

    // A running transfer's write callback took `bytes` of its answer. Once a transfer took
    // `kBytesPerPass` since this object last let curl act, it is paused until the event loop's next
    // pass, so that other events and other transfers come between its reads.
    void tookFromTransfer(CURL *easy, qint64 bytes);
    static constexpr qint64 kBytesPerPass = 64 * 1024;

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
        // Taken since curl was last let act.
        qint64 takenThisPass = 0;
        bool paused = false;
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
    // Resumes the transfers paused for a pass, then lets curl go on with them.
    void resumePaused();
    // Ends a running transfer with `result` as if curl had ended it.
    void endWith(CURL *easy, CURLcode result);

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer m_timer;
    QTimer m_resumeTimer;
    QHash<curl_socket_t, SocketWatch> m_sockets;
    QHash<CURL *, Transfer> m_running;
    QHash<quint64, Ending> m_finishing;
    quint64 m_lastId = 0;
    // Resuming a paused transfer hands it what curl kept back when it paused: never paused again for
    // that.
    bool m_resuming = false;
};

} // namespace tolvane
