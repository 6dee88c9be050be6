/*
 * Turns captured events, errors and breadcrumbs into JSON and posts them in batches from the
 * thread the client lives on. An event passes from capture through the configured hooks and toWire
 * to enqueue, and leaves in sendQueued once a full batch waits or flushLoop's interval ends.
 * Configuration, identifier and breadcrumbs are shared between threads under one mutex; the queue
 * and the sending flag are touched on the client's own thread only. Each setup opens a session
 * with its own cancel token and generation number, and shutDown ends both, so coroutines and
 * events left over from it can tell that they are stale.
 */
#include "platform/net/HttpAnalyticsClient.h"

#include "model/IsoDate.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServerAddress.h"
#include "platform/storage/CrashMarker.h"
#include "platform/system/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace tolvane {

namespace {

// Only the status of an answer is used; its body is a short acknowledgement.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

const QString kLifecycleEvent = QStringLiteral("application_opened");
const QString kErrorEvent = QStringLiteral("$exception");
const QString kCrashDomain = QStringLiteral("Signal");

// Compares with the platform's macros because signal numbers differ between systems; a signal not
// listed keeps its number, so 15 gives "signal 15".
QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("signal ") + QString::number(signal);
    }
}

bool isUsableHost(const QString &host)
{
    // What is sent describes the user's use of the program: never in clear over the network.
    return isPrivateTransportAddress(QUrl(host, QUrl::StrictMode));
}

} // namespace

HttpAnalyticsClient::HttpAnalyticsClient(HttpClient &http, Clock &clock, QString crashMarkerPath,
                                         QString release, QObject *parent)
    : QObject(parent), m_http(http), m_clock(clock), m_crashMarkerPath(std::move(crashMarkerPath)),
      m_release(std::move(release))
{}

// Events still queued are dropped here, and a last post begun by an earlier close is cut short
// too. That post runs on its own token, which shutDown does not cancel.
HttpAnalyticsClient::~HttpAnalyticsClient()
{
    shutDown(false);
    m_lastPosts.cancel();
}

QUrl HttpAnalyticsClient::batchEndpoint(const QString &host)
{
    QUrl url(host);
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("batch"));
    return url;
}

// While a session is open this returns true and ignores the new configuration; a refused
// configuration returns false and leaves the state as it was.
bool HttpAnalyticsClient::setup(Configuration configuration)
{
    if (isSetUp())
        return true;
    if (configuration.projectToken.isEmpty() || !isUsableHost(configuration.host))
        return false;
    // Both choices are read before the configuration is moved from below.
    const bool captureCrashes = configuration.captureErrorsAutomatically;
    const bool recordLaunch = configuration.captureApplicationLifecycleEvents && !m_lifecycleRecorded;
    {
        std::lock_guard lock(m_configurationMutex);
        m_configuration = std::move(configuration);
        // A fresh anonymous identity for every set-up: nothing ties two sessions together.
        m_distinctId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_breadcrumbs.clear();
    }
    m_queue.clear();
    // A send cut short by shutDown returns without clearing this flag, so without the reset flush
    // would do nothing in the new session.
    m_sending = false;
    m_session = CancelToken();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    m_isSetUp.store(true, std::memory_order_release);

    // This has to follow the store to m_isSetUp, since capture returns at once before it. The flag
    // survives close, so one client records the launch once, however often it is set up again.
    if (recordLaunch) {
        m_lifecycleRecorded = true;
        capture(kLifecycleEvent, {});
    }
    if (captureCrashes) {
        // The marker of the previous run is read and removed before the handler is installed with
        // the same path.
        sendPendingCrash();
        CrashMarker::install(m_crashMarkerPath, m_release);
    }
    m_loopTask = flushLoop(QPointer<HttpAnalyticsClient>(this), m_session);
    return true;
}

void HttpAnalyticsClient::close()
{
    shutDown(true);
}

void HttpAnalyticsClient::shutDown(bool sendRemaining)
{
    if (!isSetUp())
        return;
    // The flag falls first so that new captures stop. The raised generation covers calls already
    // waiting for this thread: an event taken under generation 1 meets 2 after the close and 3
    // after the next setup, and is dropped either way.
    m_isSetUp.store(false, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    CrashMarker::uninstall();
    // Ends the flush loop and aborts a batch on its way (its events are still in the queue).
    m_session.cancel();
    QList<Queued> remaining;
    remaining.swap(m_queue);
    Configuration configuration;
    {
        std::lock_guard lock(m_configurationMutex);
        m_breadcrumbs.clear();
        // Swapping keeps the host and token at hand for the last post, while capture calls on
        // other threads find an empty configuration.
        std::swap(configuration, m_configuration);
    }
    if (!sendRemaining || remaining.isEmpty())
        return;
    // One last post, so the switch-off itself still reaches the service; never retried.
    QJsonArray batch;
    for (const Queued &queued : remaining) {
        if (batch.size() >= m_limits.maxQueuedEvents)
            break;
        batch.append(queued.event);
    }
    // The session token is already cancelled, so this post gets another one. The coroutine is
    // static and receives all it needs as arguments, so it never reaches back into the client.
    m_lastPostTask = postOnce(m_http, batchEndpoint(configuration.host),
                              batchBody(batch, configuration.projectToken), m_lastPosts);
}

// "sent_at" is the moment the body is built, while each event carries the time of its capture,
// which may be much earlier.
QByteArray HttpAnalyticsClient::batchBody(const QJsonArray &batch, const QString &apiKey) const
{
    const QJsonObject body{{QStringLiteral("api_key"), apiKey},
                           {QStringLiteral("sent_at"), formatIsoDate(m_clock.now())},
                           {QStringLiteral("batch"), batch}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<void> HttpAnalyticsClient::postOnce(HttpClient &http, QUrl endpoint, QByteArray body,
                                                CancelToken token)
{
    co_await http.post(std::move(endpoint), std::move(body), QByteArrayLiteral("application/json"),
                       std::move(token), {}, kMaxAnswerBytes);
}

void HttpAnalyticsClient::sendPendingCrash()
{
    if (m_crashMarkerPath.isEmpty())
        return;
    const std::optional<CrashMarker::Report> report = CrashMarker::read(m_crashMarkerPath);
    // Removed first: a marker that cannot be read is of no use either, and a report must go out once.
    CrashMarker::remove(m_crashMarkerPath);
    if (!report)
        return;
    QVariantMap properties{{QStringLiteral("$exception_level"), QStringLiteral("fatal")},
                           {QStringLiteral("release"), report->release}};
    if (report->crashedAt)
        properties.insert(QStringLiteral("crashed_at"), formatIsoDate(*report->crashedAt));
    captureError(Error(kCrashDomain, report->signal, signalName(report->signal)), properties);
}

QJsonObject HttpAnalyticsClient::toWire(const Event &event) const
{
    // Added after the hooks have run, and insert replaces an existing key, so neither a caller nor
    // a hook can change this property.
    QVariantMap properties = event.properties;
    // Anonymous usage data: the service keeps no person profile for the identifier.
    properties.insert(QStringLiteral("$process_person_profile"), false);
    QJsonObject wire;
    wire.insert(QStringLiteral("event"), event.name);
    {
        std::lock_guard lock(m_configurationMutex);
        wire.insert(QStringLiteral("distinct_id"), m_distinctId);
    }
    wire.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(properties));
    wire.insert(QStringLiteral("timestamp"), formatIsoDate(event.timestamp));
    return wire;
}

void HttpAnalyticsClient::capture(const QString &name, const QVariantMap &properties)
{
    if (!isSetUp())
        return;
    // Read before the hooks run, so that a close during a slow hook still makes the event stale.
    const quint64 generation = m_generation.load(std::memory_order_acquire);
    QList<BeforeSend> hooks;
    {
        // The hooks are copied and called without the lock: the mutex is not recursive, and a hook
        // that adds a breadcrumb would otherwise deadlock.
        std::lock_guard lock(m_configurationMutex);
        hooks = m_configuration.beforeSend;
    }
    std::optional<Event> event = Event{name, properties, m_clock.now()};
    // Hooks run in order on the calling thread, each receiving the previous one's event; an empty
    // result drops the event and skips the remaining hooks.
    for (const BeforeSend &hook : hooks) {
        event = hook(std::move(*event));
        if (!event)
            return;
    }
    const QJsonObject wire = toWire(*event);
    // On the client's own thread the event is in the queue before capture returns, so a close
    // right after it still sends it. From another thread it is queued only when the client's event
    // loop runs the call.
    if (QThread::currentThread() == thread()) {
        enqueue(generation, wire);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, generation, wire] { enqueue(generation, wire); }, Qt::QueuedConnection);
}

void HttpAnalyticsClient::captureError(const Error &error, const QVariantMap &properties)
{
    if (!isSetUp())
        return;
    // The caller's properties go in first, so the error's own fields win where keys coincide. Just
    // one level of underlying error is reported.
    QVariantMap report = properties;
    report.insert(QStringLiteral("$exception_type"), error.domain);
    report.insert(QStringLiteral("$exception_code"), error.code);
    report.insert(QStringLiteral("$exception_message"), error.description);
    if (error.underlying) {
        report.insert(QStringLiteral("$exception_underlying"),
                      QVariantMap{{QStringLiteral("type"), error.underlying->domain},
                                  {QStringLiteral("code"), error.underlying->code},
                                  {QStringLiteral("message"), error.underlying->description}});
    }
    {
        std::lock_guard lock(m_configurationMutex);
        report.insert(QStringLiteral("$breadcrumbs"),
                      QVariantList(m_breadcrumbs.cbegin(), m_breadcrumbs.cend()));
    }
    // The lock above must be released by now, because capture takes the same mutex.
    capture(kErrorEvent, report);
}

// Breadcrumbs stay in memory until captureError attaches them. They are not used up by a report,
// so two errors in a row carry the same trail.
void HttpAnalyticsClient::addExceptionStep(const QString &message, const QVariantMap &properties)
{
    if (!isSetUp())
        return;
    const QVariantMap step{{QStringLiteral("message"), message},
                           {QStringLiteral("data"), properties},
                           {QStringLiteral("timestamp"), formatIsoDate(m_clock.now())}};
    std::lock_guard lock(m_configurationMutex);
    m_breadcrumbs.append(step);
    while (m_breadcrumbs.size() > m_limits.maxBreadcrumbs)
        m_breadcrumbs.removeFirst();
}

void HttpAnalyticsClient::enqueue(quint64 generation, const QJsonObject &event)
{
    if (!isSetUp() || generation != m_generation.load(std::memory_order_acquire))
        return;
    // Serials only grow and are not reset by setup, so the queue stays in serial order, which
    // sendQueued relies on.
    m_queue.append({m_nextSerial++, event, 0});
    // Full: the oldest events give way, so memory stays bounded however long the host is away.
    while (m_queue.size() > m_limits.maxQueuedEvents)
        m_queue.removeFirst();
    if (m_queue.size() >= m_limits.batchSize)
        flush();
}

void HttpAnalyticsClient::flush()
{
    // One send runs at a time. Events arriving meanwhile need no second one, since sendQueued goes
    // on until the queue is empty or a post fails.
    if (!isSetUp() || m_sending || m_queue.isEmpty())
        return;
    m_sendTask = sendQueued(QPointer<HttpAnalyticsClient>(this), m_session);
}

QCoro::Task<void> HttpAnalyticsClient::flushLoop(QPointer<HttpAnalyticsClient> self, CancelToken token)
{
    // Taken before the first wait, as the client may be gone after it. A flush interval changed by
    // setLimits therefore counts from the next setup.
    Clock &clock = self->m_clock;
    const std::chrono::milliseconds interval = self->m_limits.flushInterval;
    while (co_await clock.sleep(interval, token)) {
        if (token.isCancelled() || !self)
            co_return;
        self->flush();
    }
}

QCoro::Task<void> HttpAnalyticsClient::sendQueued(QPointer<HttpAnalyticsClient> self, CancelToken token)
{
    self->m_sending = true;
    while (self && !token.isCancelled() && !self->m_queue.isEmpty()) {
        QJsonArray batch;
        // Marks the end of this batch: with 120 events waiting and a batch size of 50, the posts
        // carry 50, 50 and 20.
        quint64 lastSerial = 0;
        for (const Queued &queued : self->m_queue) {
            if (batch.size() >= self->m_limits.batchSize)
                break;
            batch.append(queued.event);
            lastSerial = queued.serial;
        }
        QString apiKey;
        QString host;
        {
            std::lock_guard lock(self->m_configurationMutex);
            apiKey = self->m_configuration.projectToken;
            host = self->m_configuration.host;
        }
        const QByteArray body = self->batchBody(batch, apiKey);
        HttpClient &http = self->m_http;
        const HttpClient::Result result = co_await http.post(
            batchEndpoint(host), body, QByteArrayLiteral("application/json"), token, {}, kMaxAnswerBytes);
        // Closed or destroyed meanwhile: the queue is gone, touch nothing.
        if (!self || token.isCancelled())
            co_return;
        const bool delivered = result && result->status >= 200 && result->status < 300;
        QList<Queued> &queue = self->m_queue;
        if (delivered) {
            // Removal goes by serial, not by count, because enqueue may have dropped old events
            // during the post. If serials 1 to 50 were sent and 1 to 10 have since given way, this
            // removes 11 to 50; taking the first 50 would lose 51 to 60 unsent.
            queue.removeIf([lastSerial](const Queued &q) { return q.serial <= lastSerial; });
            continue;
        }
        // Failed: count the try; events out of tries are given up. The rest waits for the next flush.
        const int maxAttempts = self->m_limits.maxAttempts;
        // Only events of this batch are charged. With three tries allowed, an event leaves the
        // queue at its third failed post, and later arrivals keep their full count.
        for (Queued &q : queue) {
            if (q.serial <= lastSerial)
                ++q.attempts;
        }
        queue.removeIf([maxAttempts](const Queued &q) { return q.attempts >= maxAttempts; });
        break;
    }
    if (self)
        self->m_sending = false;
}

} // namespace tolvane
