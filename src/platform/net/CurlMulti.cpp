#include "platform/net/CurlMulti.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <utility>

namespace tolvane {

namespace {

// Idle connections kept for reuse: both tile connections, the directions and geocoding servers, the
// update feed and analytics, with room to spare.
constexpr long kKeptConnections = 8;

void initialiseCurl()
{
    // Before any transfer, once for the process; never undone (Qt's TLS uses the same OpenSSL).
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
}

} // namespace

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    initialiseCurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
    // A TLS session is resumed on a new connection to the same server; one thread, so no locks.
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    // Started while the loop handles a pass, so it fires on a later one.
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(0);
    connect(&m_resumeTimer, &QTimer::timeout, this, &CurlMulti::resumePaused);
}

CurlMulti::~CurlMulti()
{
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        curl_multi_remove_handle(m_multi, it.key());
    m_running.clear();
    m_finishing.clear();
    m_timer.stop();
    m_resumeTimer.stop();
    curl_multi_cleanup(m_multi);
    for (const SocketWatch &watch : std::as_const(m_sockets)) {
        delete watch.read;
        delete watch.write;
    }
    curl_share_cleanup(m_share);
}

bool CurlMulti::start(CURL *easy, Finished finished)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    m_running.insert(easy, Transfer{++m_lastId, std::move(finished)});
    return true;
}

void CurlMulti::tookFromTransfer(CURL *easy, qint64 bytes)
{
    if (m_resuming)
        return;
    const auto it = m_running.find(easy);
    if (it == m_running.end() || it->paused)
        return;
    it->takenThisPass += bytes;
    if (it->takenThisPass < kBytesPerPass)
        return;
    // Both ways: paused for receiving alone, curl runs the transfer again at once and reads on into
    // a buffer of its own.
    if (curl_easy_pause(easy, CURLPAUSE_ALL) != CURLE_OK)
        return;
    it->paused = true;
    m_resumeTimer.start();
}

void CurlMulti::resumePaused()
{
    QList<CURL *> paused;
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (std::exchange(it->paused, false))
            paused.append(it.key());
    }
    // Resuming hands the transfer what curl kept back of the read it paused in; a refusal then (the
    // body past its maximum) ends it, as curl does not.
    QList<std::pair<CURL *, CURLcode>> refused;
    m_resuming = true;
    for (CURL *easy : std::as_const(paused)) {
        const CURLcode result = curl_easy_pause(easy, CURLPAUSE_CONT);
        if (result != CURLE_OK)
            refused.append({easy, result});
    }
    m_resuming = false;
    const QPointer<CurlMulti> self(this);
    for (const auto &[easy, result] : std::as_const(refused)) {
        endWith(easy, result);
        if (!self)
            return;
    }
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::endWith(CURL *easy, CURLcode result)
{
    // Called back meanwhile, or stopped.
    const auto it = m_running.find(easy);
    if (it == m_running.end())
        return;
    const Finished finished = std::move(it->finished);
    m_running.erase(it);
    curl_multi_remove_handle(m_multi, easy);
    if (finished)
        finished(result);
}

void CurlMulti::stop(CURL *easy)
{
    if (m_running.remove(easy) > 0)
        curl_multi_remove_handle(m_multi, easy);
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if (it->easy == easy)
            it = m_finishing.erase(it);
        else
            ++it;
    }
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (what == CURL_POLL_REMOVE)
        multi->forget(socket);
    else
        multi->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    // curl is not called again from here: the timer fires from the event loop, at once for 0.
    auto *multi = static_cast<CurlMulti *>(self);
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    SocketWatch &watch = m_sockets[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type, int events) {
        auto *made = new QSocketNotifier(socket, type, this);
        connect(made, &QSocketNotifier::activated, this, [this, socket, events] { act(socket, events); });
        return made;
    };
    const bool reads = (what & CURL_POLL_IN) != 0;
    const bool writes = (what & CURL_POLL_OUT) != 0;
    if (reads && !watch.read)
        watch.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (writes && !watch.write)
        watch.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (watch.read)
        watch.read->setEnabled(reads);
    if (watch.write)
        watch.write->setEnabled(writes);
}

void CurlMulti::forget(curl_socket_t socket)
{
    // Switched off, not deleted: curl forgets a socket each time its transfer pauses and watches it
    // again as it resumes. A switched-off notifier watches nothing, whatever comes to hold its number.
    const auto it = m_sockets.constFind(socket);
    if (it == m_sockets.cend())
        return;
    for (QSocketNotifier *notifier : {it->read, it->write}) {
        if (notifier)
            notifier->setEnabled(false);
    }
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    // A new pass: every transfer may take about one buffer before it waits for the next.
    for (Transfer &transfer : m_running)
        transfer.takenThisPass = 0;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    takeFinished();
}

void CurlMulti::takeFinished()
{
    // Every ended transfer leaves the multi handle first: a callback may start or stop others.
    QList<std::pair<quint64, CURLcode>> ended;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto it = m_running.find(easy);
        if (it == m_running.end())
            continue;
        ended.append({it->id, result});
        m_finishing.insert(it->id, Ending{easy, std::move(it->finished)});
        m_running.erase(it);
    }
    for (const auto &[id, result] : std::as_const(ended))
        curl_multi_remove_handle(m_multi, m_finishing.value(id).easy);

    const QPointer<CurlMulti> self(this);
    for (const auto &[id, result] : std::as_const(ended)) {
        // Stopped meanwhile by a callback before it: not called back.
        const auto it = m_finishing.find(id);
        if (it == m_finishing.end())
            continue;
        const Finished finished = std::move(it->finished);
        m_finishing.erase(it);
        if (finished)
            finished(result);
        if (!self)
            return;
    }
}

} // namespace tolvane
