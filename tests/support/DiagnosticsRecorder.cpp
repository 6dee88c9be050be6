/*
 * Captures what the shared diagnostics service and log store receive while the object lives.
 * Breadcrumbs, events and errors are pushed into its lists through sinks, whereas log lines are
 * read from the store on demand.
 */
#include "support/DiagnosticsRecorder.h"

namespace tolvane {

DiagnosticsRecorder::DiagnosticsRecorder(bool enabled)
{
    // Marks where this recorder's log begins, so lines() leaves out entries stored earlier.
    m_skip = LogStore::shared().entries().size();
    DiagnosticsService &service = DiagnosticsService::shared();
    service.setEnabledFlag(enabled);
    // The sinks capture this, so the recorder must stay at one address until its destructor
    // replaces them.
    service.setBreadcrumbSink([this](const QString &message, const QVariantMap &data) {
        breadcrumbs.append({message, data});
    });
    DiagnosticsService::AnalyticsSink sink;
    sink.event = [this](const QString &name, const DiagnosticsService::AnalyticsProperties &properties) {
        events.append({name, properties});
    };
    sink.error = [this](const Error &error, LogCategory category, const std::optional<QString> &kind,
                        const QVariantMap &properties) { errors.append({error, category, kind, properties}); };
    service.setAnalyticsSink(std::move(sink));
}

DiagnosticsRecorder::~DiagnosticsRecorder()
{
    // Resets to empty sinks and disabled, not to the earlier state, so lifetimes of two recorders
    // should not overlap.
    DiagnosticsService &service = DiagnosticsService::shared();
    service.setBreadcrumbSink({});
    service.setAnalyticsSink({});
    service.setEnabledFlag(false);
}

QStringList DiagnosticsRecorder::lines() const
{
    QStringList out;
    const QList<LogStore::Entry> entries = LogStore::shared().entries();
    for (qsizetype i = m_skip; i < entries.size(); ++i)
        out.append(entries.at(i).message);
    return out;
}

QStringList DiagnosticsRecorder::linesStartingWith(const QString &message) const
{
    QStringList out;
    for (const QString &line : lines()) {
        // The added space demands a whole-word match: "sync" finds "sync" and "sync done", but not
        // "syncing".
        if (line == message || line.startsWith(message + u' '))
            out.append(line);
    }
    return out;
}

QStringList DiagnosticsRecorder::eventNames() const
{
    QStringList out;
    for (const Event &event : events)
        out.append(event.name);
    return out;
}

QStringList DiagnosticsRecorder::breadcrumbMessages() const
{
    QStringList out;
    for (const Breadcrumb &crumb : breadcrumbs)
        out.append(crumb.message);
    return out;
}

} // namespace tolvane
