#pragma once

#include "platform/async/CancelToken.h"
#include "platform/net/AnalyticsClient.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace tolvane {

class Clock;
class HttpClient;

// The analytics client over our HTTP session: events are queued in memory and sent as JSON batches
// to "<host>/batch". The queue is bounded (the oldest events go first when it is full) and a batch is
// tried a bounded number of times, so an offline machine never grows it without end. Nothing is kept
// on disk except the crash marker. Lives on the thread that made it; capture calls may come from any
// thread.
class HttpAnalyticsClient : public QObject, public AnalyticsClient {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxQueuedEvents = 500;
        qsizetype batchSize = 50;
        // Tries of one event before it is given up.
        int maxAttempts = 3;
        std::chrono::milliseconds flushInterval{30'000};
        qsizetype maxBreadcrumbs = 100;
    };

    // `crashMarkerPath` is where the crash handler leaves its marker while the client is set up with
    // automatic error capture; `release` names the running program in crash reports.
    HttpAnalyticsClient(HttpClient &http, Clock &clock, QString crashMarkerPath, QString release,
                        QObject *parent = nullptr);
    ~HttpAnalyticsClient() override;

    void setLimits(const Limits &limits) { m_limits = limits; }

    bool setup(Configuration configuration) override;
    bool isSetUp() const override { return m_isSetUp.load(std::memory_order_acquire); }
    void capture(const QString &name, const QVariantMap &properties) override;
    void captureError(const Error &error, const QVariantMap &properties) override;
    void addExceptionStep(const QString &message, const QVariantMap &properties) override;
    // Sends what is still queued (the last events before the switch-off among them) once, without
    // retry, then drops the queue; nothing is captured or sent after that.
    void close() override;

    // Starts sending what is queued now instead of at the next periodic flush.
    void flush();
    qsizetype queuedEventCount() const { return m_queue.size(); }
    // Where batches go: the host with the path "batch" appended.
    static QUrl batchEndpoint(const QString &host);

private:
    struct Queued {
        quint64 serial;
        QJsonObject event;
        int attempts = 0;
    };

    void enqueue(quint64 generation, const QJsonObject &event);
    QJsonObject toWire(const Event &event) const;
    void sendPendingCrash();
    void shutDown(bool sendRemaining);
    static QCoro::Task<void> postOnce(HttpClient &http, QUrl endpoint, QByteArray body, CancelToken token);
    QByteArray batchBody(const QJsonArray &batch, const QString &apiKey) const;
    static QCoro::Task<void> flushLoop(QPointer<HttpAnalyticsClient> self, CancelToken token);
    static QCoro::Task<void> sendQueued(QPointer<HttpAnalyticsClient> self, CancelToken token);

    HttpClient &m_http;
    Clock &m_clock;
    QString m_crashMarkerPath;
    QString m_release;
    Limits m_limits;

    std::atomic<bool> m_isSetUp{false};
    // Counts set-ups, so an event captured on another thread before a close is not queued after it.
    std::atomic<quint64> m_generation{0};
    // Read by capture calls on any thread; written only by setup and close.
    mutable std::mutex m_configurationMutex;
    Configuration m_configuration;
    QString m_distinctId;
    QList<QVariantMap> m_breadcrumbs;

    QList<Queued> m_queue;
    quint64 m_nextSerial = 1;
    bool m_sending = false;
    bool m_lifecycleRecorded = false;
    CancelToken m_session;
    // The last posts made at close; only the destructor cuts them short.
    CancelToken m_lastPosts;
    std::optional<QCoro::Task<void>> m_loopTask;
    std::optional<QCoro::Task<void>> m_sendTask;
    std::optional<QCoro::Task<void>> m_lastPostTask;
};

} // namespace tolvane
