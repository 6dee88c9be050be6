#include "widget/CommuteTimelineProvider.h"

#include "model/CommuteHistoryCodec.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/system/RunEnvironment.h"
#include "widget/CommuteChartData.h"
#include "widget/CommuteWidgetPreviewData.h"

#include <QDir>

namespace tolvane {

namespace {

CommuteWidgetState previewState()
{
    return CommuteWidgetState::live(CommuteWidgetPreviewData::record(), false);
}

} // namespace

CommuteTimelineProvider::CommuteTimelineProvider(std::optional<QString> containerDir, const Clock &clock)
    : m_containerDir(std::move(containerDir)), m_clock(clock)
{}

const std::optional<QString> &CommuteTimelineProvider::sharedContainer()
{
    static const std::optional<QString> container = []() -> std::optional<QString> {
        if (RunEnvironment::isTestRun())
            return std::nullopt;
        // Only the location: the widget must not create the folder the main program owns.
        const QString location = AppGroupContainer::location();
        if (location.isEmpty())
            return std::nullopt;
        return location;
    }();
    return container;
}

CommuteHistorySnapshot CommuteTimelineProvider::loadSnapshot() const
{
    return CommuteHistoryCodec::readFile(
        QDir(*m_containerDir).filePath(QLatin1String(CommuteHistoryCodec::fileName)));
}

CommuteEntry CommuteTimelineProvider::placeholder(const CommuteTimelineContext &) const
{
    return {m_clock.now(), previewState()};
}

CommuteEntry CommuteTimelineProvider::snapshot(const CommuteTimelineContext &context) const
{
    const QDateTime now = m_clock.now();
    if (context.isPreview)
        return {now, previewState()};
    if (!m_containerDir)
        return {now, CommuteWidgetState::notConfigured()};
    return {now, CommuteChartData::state(loadSnapshot(), now)};
}

CommuteTimeline CommuteTimelineProvider::timeline(const CommuteTimelineContext &) const
{
    // The gallery flag does not matter here: a timeline always shows the real snapshot.
    const QDateTime now = m_clock.now();
    if (!m_containerDir)
        return {{{now, CommuteWidgetState::notConfigured()}}};
    const CommuteHistorySnapshot snapshot = loadSnapshot();
    CommuteTimeline timeline;
    for (const QDateTime &date : CommuteChartData::timelineDates(snapshot, now))
        timeline.entries.append({date, CommuteChartData::state(snapshot, date)});
    return timeline;
}

} // namespace tolvane
