#pragma once

#include "logging/DiagnosticsService.h"
#include "platform/system/LogStore.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tolvane {

// For one test: turns diagnostics on and records what passes the gate (signals, breadcrumbs,
// captured errors) and the system-log lines written meanwhile. Restores the off state after.
class DiagnosticsRecorder {
public:
    struct Event {
        QString name;
        DiagnosticsService::AnalyticsProperties properties;
    };
    struct Breadcrumb {
        QString message;
        QVariantMap data;
    };
    struct CapturedError {
        Error error;
        LogCategory category;
        std::optional<QString> kind;
        QVariantMap properties;
    };

    // The parts of the shared service that only start-up and the consent switch change, for tests
    // that set them without recording and without the analytics side effects.
    static void setEnabled(bool enabled) { DiagnosticsService::shared().setEnabledFlag(enabled); }
    static void recordLaunchTime() { DiagnosticsService::shared().recordLaunchTime(); }
    static void setClock(Clock &clock) { DiagnosticsService::shared().setClock(clock); }

    explicit DiagnosticsRecorder(bool enabled = true);
    ~DiagnosticsRecorder();
    DiagnosticsRecorder(const DiagnosticsRecorder &) = delete;
    DiagnosticsRecorder &operator=(const DiagnosticsRecorder &) = delete;

    QList<Event> events;
    QList<Breadcrumb> breadcrumbs;
    QList<CapturedError> errors;

    // The system-log lines (message part) written since this recorder started.
    QStringList lines() const;
    // Lines that start with `message`.
    QStringList linesStartingWith(const QString &message) const;
    QStringList eventNames() const;
    QStringList breadcrumbMessages() const;

private:
    QDateTime m_started;
    qsizetype m_skip = 0;
};

} // namespace tolvane
