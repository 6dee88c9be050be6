#pragma once

#include "platform/async/Error.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tolvane {

// The product-analytics client: named events with properties, a trail of breadcrumbs attached to
// error reports, captured errors and crash reports, sent to the analytics service. An interface, so
// tests can record what would leave the machine (RecordingAnalyticsClient in tests/support).
class AnalyticsClient {
public:
    // One outgoing event as the before-send hooks see it.
    struct Event {
        QString name;
        QVariantMap properties;
        QDateTime timestamp;
    };
    // Called for every event before it is queued: the returned event is sent; none drops it.
    using BeforeSend = std::function<std::optional<Event>(Event)>;

    struct Configuration {
        QString projectToken;
        // The service's base URL; batches go to "<host>/batch".
        QString host;
        // Record the application's launch by itself.
        bool captureApplicationLifecycleEvents = false;
        // Report crashes by itself (the fatal-signal marker, sent at a later set-up).
        bool captureErrorsAutomatically = false;
        QList<BeforeSend> beforeSend;
    };

    virtual ~AnalyticsClient() = default;

    // Sets the client up; nothing is sent by this call itself. False (and nothing at all happens)
    // when the token or the host is missing or the host is not an http(s) URL.
    virtual bool setup(Configuration configuration) = 0;
    virtual bool isSetUp() const = 0;
    // Queues an event. Any thread.
    virtual void capture(const QString &name, const QVariantMap &properties) = 0;
    // Queues an error report with the current breadcrumb trail. Any thread.
    virtual void captureError(const Error &error, const QVariantMap &properties) = 0;
    // Keeps a breadcrumb for later error reports. Any thread.
    virtual void addExceptionStep(const QString &message, const QVariantMap &properties) = 0;
    // Stops sending and drops whatever is queued; the client may be set up again later.
    virtual void close() = 0;
};

} // namespace tolvane
