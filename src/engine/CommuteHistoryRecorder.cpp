#include "engine/CommuteHistoryRecorder.h"

#include "logging/DiagnosticsService.h"
#include "model/BoundedText.h"
#include "model/CommuteHistoryCodec.h"
#include "model/CommuteWidgetKind.h"
#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/PrivateFiles.h"
#include "platform/storage/WidgetCenter.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace tolvane {

namespace {
constexpr auto kMissingContainerMessage = "app group container unavailable \u2014 widgets will show nothing";
constexpr auto kWriteFailedMessage = "commute snapshot write failed";
constexpr auto kSampleSkippedMessage = "commute sample skipped: value not finite";
constexpr auto kIntervalKeptMessage = "commute polling interval not finite, previous one kept";
constexpr auto kStrayCopiesMessage = "commute snapshot removed copies of an interrupted save";
constexpr auto kFieldKey = "field";
constexpr qsizetype kMaxAlternates = 4;
constexpr qsizetype kMaxIncidents = 4;

void logLine(const char *message, LogLevel level, QMap<QString, LoggableValue> metadata = {})
{
    DiagnosticsService::shared().log(QString::fromUtf8(message), level, LogCategory::polling, metadata);
}

// The name of the first value of a new sample that could not be written, if any. Such a value
// kept in memory would make every later write of the snapshot fail, so the sample is not taken.
std::optional<QString> firstNonFinite(const CommuteSample &sample, const QList<RouteSummary> &alternates)
{
    if (!std::isfinite(sample.travelTime))
        return QStringLiteral("travel_time");
    if (!std::isfinite(sample.baseline))
        return QStringLiteral("baseline");
    for (const RouteSummary &alternate : alternates) {
        if (!std::isfinite(alternate.travelTime) || !std::isfinite(alternate.delaySeconds))
            return QStringLiteral("alternate");
    }
    return std::nullopt;
}
} // namespace

CommuteHistoryRecorder::CommuteHistoryRecorder(std::optional<CommuteHistoryStore> store)
    : CommuteHistoryRecorder(std::move(store), WidgetCenter::shared())
{}

CommuteHistoryRecorder::CommuteHistoryRecorder(std::optional<CommuteHistoryStore> store,
                                               WidgetCenter &widgetCenter)
    : m_store(std::move(store)), m_widgetCenter(widgetCenter)
{
    if (!m_store)
        return;
    // A kill during a save leaves the temporary copy beside the snapshot or the reload stamp; this
    // run has written neither yet, so every such copy is a leftover.
    const QString snapshot = m_store->snapshotURL().toLocalFile();
    const QString stamp = QFileInfo(snapshot).absoluteDir().filePath(
        widgetReloadStampFileName(QLatin1String(kCommuteWidgetKind)));
    if (const int removed = removeStraySaveCopies(snapshot) + removeStraySaveCopies(stamp); removed > 0)
        logLine(kStrayCopiesMessage, LogLevel::notice,
                {{QStringLiteral("count"), LoggableValue::publicValue(QString::number(removed))}});
}

CommuteHistoryRecorder &CommuteHistoryRecorder::shared()
{
    static CommuteHistoryRecorder recorder(CommuteHistoryStore::shared());
    return recorder;
}

bool CommuteHistoryRecorder::reportMissingStore()
{
    if (m_store)
        return false;
    if (!m_reportedMissingContainer) {
        m_reportedMissingContainer = true;
        logLine(kMissingContainerMessage, LogLevel::error);
    }
    return true;
}

const CommuteHistorySnapshot &CommuteHistoryRecorder::currentSnapshot(const CommuteHistoryStore &store)
{
    // The file is read once per run; afterwards memory is the truth, even if the file changes.
    if (!m_snapshot)
        m_snapshot = CommuteHistoryCodec::readFile(store.snapshotURL().toLocalFile());
    return *m_snapshot;
}

void CommuteHistoryRecorder::commit(CommuteHistorySnapshot snapshot, const CommuteHistoryStore &store,
                                    FileSync sync)
{
    m_snapshot = std::move(snapshot);
    // Encoded and written on the shared file queue's thread (the copy shares its data with the
    // snapshot kept here), so the main thread neither formats nor waits for the disk. The file is
    // written beside the old one and renamed over it: the widget program reads either the old or
    // the new snapshot, never a part of one, and the reload stamp queued after this lands later.
    // Unflushed, the replacement is still whole after a crash of the machine where the file system
    // writes a replaced file's data before the rename (ext4's and btrfs's default); the flushes
    // bound what any file system may lose to the samples since the last one.
    FileWriteQueue::shared().run([path = store.snapshotURL().toLocalFile(), copy = *m_snapshot, sync] {
        const std::optional<QByteArray> bytes = CommuteHistoryStore::encode(copy);
        if (!bytes || !writePrivateFileAtomically(path, *bytes, sync))
            logLine(kWriteFailedMessage, LogLevel::warning);
    });
}

void CommuteHistoryRecorder::waitForWrites()
{
    FileWriteQueue::shared().flush();
}

void CommuteHistoryRecorder::updateSchedule(bool isConfigured,
                                            const std::optional<CommuteWindow> &activeWindow,
                                            const std::optional<CommuteWindow> &nextWindow,
                                            CommuteDirection direction, double pollingInterval,
                                            const QDateTime &now)
{
    if (reportMissingStore())
        return;
    CommuteHistorySnapshot copy = currentSnapshot(*m_store);

    bool changed = copy.isConfigured != isConfigured || copy.nextWindow != nextWindow;
    copy.isConfigured = isConfigured;
    copy.nextWindow = nextWindow;
    if (std::isfinite(pollingInterval))
        copy.pollingInterval = pollingInterval;
    else
        logLine(kIntervalKeptMessage, LogLevel::warning);

    const bool closed = copy.closeWindowIfEnded(now);
    const bool dropped = copy.dropExpiredCompletedRecord(now);
    changed = changed || closed || dropped;
    if (activeWindow && copy.ensureActiveRecord(*activeWindow, direction, copy.pollingInterval))
        changed = true;

    if (!changed)
        return;
    m_unflushedSamples = 0;
    commit(std::move(copy), *m_store, FileSync::synced);
    m_widgetCenter.reloadTimelines(QLatin1String(kCommuteWidgetKind));
}

void CommuteHistoryRecorder::recordSample(const RouteResult &result, const CommuteWindow &window,
                                          CommuteDirection direction, double baseline, TrafficMood mood,
                                          double pollingInterval, const QDateTime &now)
{
    if (reportMissingStore())
        return;
    if (result.routes.isEmpty())
        return;
    const Route &fastest = result.routes.first();
    const CommuteSample sample{now, fastest.travelTime, baseline, mood,
                               boundedText(fastest.name, kMaxRouteNameCharacters)};
    QList<RouteSummary> routeSummaries = alternates(result);
    if (const auto field = firstNonFinite(sample, routeSummaries)) {
        logLine(kSampleSkippedMessage, LogLevel::warning,
                {{QLatin1String(kFieldKey), LoggableValue::publicValue(*field)}});
        return;
    }

    // Taken out rather than copied, so that adding a sample does not copy every recorded one; it is
    // committed right below.
    currentSnapshot(*m_store);
    CommuteHistorySnapshot copy = std::move(*m_snapshot);
    copy.isConfigured = true;
    // A new record needs a writable interval too; the snapshot's own stands in for a broken one.
    copy.ensureActiveRecord(window, direction,
                            std::isfinite(pollingInterval) ? pollingInterval : copy.pollingInterval);
    copy.activeRecord->samples.append(sample);
    copy.activeRecord->alternates = std::move(routeSummaries);
    copy.activeRecord->incidents = incidents(result);

    const bool flush = ++m_unflushedSamples >= kSamplesPerDiskFlush;
    if (flush)
        m_unflushedSamples = 0;
    commit(std::move(copy), *m_store, flush ? FileSync::synced : FileSync::unsynced);
    m_widgetCenter.reloadTimelines(QLatin1String(kCommuteWidgetKind));
}

QList<RouteSummary> CommuteHistoryRecorder::alternates(const RouteResult &result)
{
    QList<RouteSummary> summaries;
    for (qsizetype i = 1; i < result.routes.size() && summaries.size() < kMaxAlternates; ++i) {
        const Route &route = result.routes.at(i);
        summaries.append({boundedText(route.name, kMaxRouteNameCharacters), route.travelTime,
                          route.travelTime - route.normalTravelTime});
    }
    return summaries;
}

QList<IncidentSummary> CommuteHistoryRecorder::incidents(const RouteResult &result)
{
    QList<IncidentSummary> summaries;
    for (const TrafficIncident &incident :
         result.incidents.first(std::min(result.incidents.size(), kMaxIncidents)))
        summaries.append({label(incident.type), boundedText(incident.description, kMaxIncidentTextCharacters),
                          incident.severity, icon(incident.type)});
    return summaries;
}

} // namespace tolvane
