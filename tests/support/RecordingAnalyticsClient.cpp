/*
 * Keeps events, exception steps and error reports in lists for a test to read. A successful setup
 * opens the recording and close ends it; what arrives outside that span is dropped, while what was
 * recorded stays until clear.
 */
#include "support/RecordingAnalyticsClient.h"

namespace tolvane::test {

bool RecordingAnalyticsClient::setup(Configuration configuration_)
{
    // A refused setup leaves the earlier configuration, state and count as they were.
    if (configuration_.projectToken.isEmpty() || configuration_.host.isEmpty())
        return false;
    configuration = std::move(configuration_);
    m_isSetUp = true;
    ++setupCount;
    return true;
}

void RecordingAnalyticsClient::capture(const QString &name, const QVariantMap &properties)
{
    if (!m_isSetUp)
        return;
    std::optional<Event> event = Event{name, properties, QDateTime()};
    // Each hook gets what the previous one returned; an empty return drops the event.
    for (const BeforeSend &hook : configuration.beforeSend) {
        event = hook(std::move(*event));
        if (!event)
            return;
    }
    events.append(*event);
}

void RecordingAnalyticsClient::captureError(const Error &error, const QVariantMap &properties)
{
    if (m_isSetUp)
        reports.append({error, properties});
}

void RecordingAnalyticsClient::addExceptionStep(const QString &message, const QVariantMap &properties)
{
    if (m_isSetUp)
        steps.append({message, properties});
}

void RecordingAnalyticsClient::close()
{
    m_isSetUp = false;
    ++closeCount;
}

QStringList RecordingAnalyticsClient::eventNames() const
{
    QStringList names;
    for (const Event &event : events)
        names.append(event.name);
    return names;
}

void RecordingAnalyticsClient::clear()
{
    // The configuration, both counters and the set-up state stay.
    events.clear();
    steps.clear();
    reports.clear();
}

} // namespace tolvane::test
