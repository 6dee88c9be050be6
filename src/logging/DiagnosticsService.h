#pragma once

#include "logging/LogCategory.h"
#include "logging/LoggableValue.h"
#include "logging/LogLevel.h"
#include "platform/async/Error.h"
#include "platform/system/SystemLogger.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvane {

class Clock;

// The one way the program writes diagnostic lines, and the gate for everything that may leave the
// machine. Every operation may be called from any thread.
class DiagnosticsService {
public:
    // The process-wide instance, created on first use and never released.
    static DiagnosticsService &shared();

    DiagnosticsService(const DiagnosticsService &) = delete;
    DiagnosticsService &operator=(const DiagnosticsService &) = delete;

    // Writes one line to the category's system log: the scrubbed message, then the metadata as
    // key=value pairs (values scrubbed) sorted by key in code-point order, separated by blanks.
    // Then hands the line on as a breadcrumb (public metadata only; dropped while disabled).
    void log(const QString &message, LogLevel level, LogCategory category, const LogMetadata &metadata = {});

    // Records a breadcrumb only (nothing goes to the system log); dropped while disabled.
    void breadcrumb(const QString &message, LogLevel level, LogCategory category,
                    const LogMetadata &metadata = {});

    // The text scrubbed by LogScrubber; no text gives no text.
    static std::optional<QString> scrubSensitiveData(const std::optional<QString> &text);

    // Whether diagnostics may leave the machine now.
    bool isEnabled() const { return m_isEnabled.load(std::memory_order_acquire); }

    // Start-up, once, on the main thread: records the launch time, sets the analytics client up when
    // `enabled`, sends "app_launched" (when enabled) and logs "app launched".
    void configure(bool enabled);
    // The diagnostics switch (consent answered or the setting changed), on the main thread: switches
    // this service and the analytics client together and reports the decision. An unchanged value
    // does nothing.
    void setEnabled(bool enabled);

    // What the launch signal reports of the settings and the screen, read on the main thread.
    struct LaunchContext {
        bool hasMapboxKey = false;
        bool bothCoordinatesKnown = false;
        bool notchEnabled = false;
        bool hasNotch = false;
    };
    // Installed by the application's start-up; without one every field reads false.
    void setLaunchContextSource(std::function<LaunchContext()> source);

    // Analytics. Every call is dropped while diagnostics are off or no analytics client is set up.
    using AnalyticsProperties = QMap<QString, QString>;
    void signal(const QString &name, const AnalyticsProperties &parameters = {});
    // Sends "feature_used" with "feature".
    void trackFeatureUsed(const QString &feature);
    // Sends "provider_changed" with "provider".
    void trackProviderChange(const QString &provider);
    // Logs "error: <description>" whatever the gate says, then sends "error_occurred" and an error
    // report. No kind counts as "unknown"; it replaces a "kind" entry of `extra`.
    void captureError(const Error &error, LogCategory category,
                      const std::optional<QString> &kind = std::nullopt, const LogMetadata &extra = {});

    // The analytics client installs itself here while it is set up (empty functions remove it).
    struct AnalyticsSink {
        std::function<void(const QString &name, const AnalyticsProperties &properties)> event;
        std::function<void(const Error &error, LogCategory category, const std::optional<QString> &kind,
                           const QVariantMap &properties)>
            error;
    };
    void setAnalyticsSink(AnalyticsSink sink);

    // The run's counters.
    void incrementPolls();
    void incrementErrors();
    // Seconds since launch was recorded; 0 before that.
    double sessionUptime() const;
    qint64 totalPolls() const;
    qint64 totalErrors() const;

    // Where breadcrumbs go once they pass the gate: the analytics client installs itself here while it
    // is set up (an empty function removes it). `data` already holds "category" and "level".
    using BreadcrumbSink = std::function<void(const QString &message, const QVariantMap &data)>;
    void setBreadcrumbSink(BreadcrumbSink sink);

private:
    explicit DiagnosticsService(Clock &clock);

    // The only writer of the enabled flag (start-up configuration and the consent switch).
    void setEnabledFlag(bool enabled) { m_isEnabled.store(enabled, std::memory_order_release); }
    void recordLaunchTime();
    // Tests run the uptime on virtual time.
    void setClock(Clock &clock);

    void addBreadcrumb(const QString &message, LogLevel level, LogCategory category,
                       std::optional<QVariantMap> data);
    // Scrubs the values and hands the event to the client, past the gate; dropped when no client is set up.
    void deliverEvent(const QString &name, const AnalyticsProperties &parameters);
    void emitLaunchSignal();
    std::shared_ptr<const AnalyticsSink> analyticsSink() const;

    // One logger per category, indexed by the category's position in allLogCategories.
    std::array<std::unique_ptr<SystemLogger>, allLogCategories.size()> m_loggers;
    std::atomic<bool> m_isEnabled{false};

    // Guards the three counter fields and the clock (a read after an increment on any thread sees it).
    mutable std::mutex m_counterMutex;
    Clock *m_clock;
    qint64 m_totalPolls = 0;
    qint64 m_totalErrors = 0;
    std::optional<QDateTime> m_launchedAt;

    mutable std::mutex m_sinkMutex;
    std::shared_ptr<const AnalyticsSink> m_analyticsSink;
    std::shared_ptr<const BreadcrumbSink> m_breadcrumbSink;

    // Main thread only.
    std::function<LaunchContext()> m_launchContextSource;

    friend class DiagnosticsRecorder;
};

} // namespace tolvane
