#pragma once

#include "platform/storage/PrivateFiles.h"

#include "engine/CommuteHistoryStore.h"
#include "model/CommuteHistorySnapshot.h"
#include "model/RouteResult.h"

#include <QDateTime>

#include <optional>

namespace tolvane {

class WidgetCenter;

// The process-wide keeper of the commute-history snapshot: reads the file once, applies the
// engine's schedule updates and samples, writes the whole snapshot back atomically and asks the
// widget program to reload. Main thread only; the file itself is written on the shared file
// queue's thread, in order, ahead of the reload stamp.
class CommuteHistoryRecorder {
public:
    // Without a store nothing is read or written and the widget is never asked to reload.
    explicit CommuteHistoryRecorder(std::optional<CommuteHistoryStore> store);
    CommuteHistoryRecorder(std::optional<CommuteHistoryStore> store, WidgetCenter &widgetCenter);

    // On the shared store and the shared widget centre; created on first use.
    static CommuteHistoryRecorder &shared();

    // Called on every refresh outside developer mode, before the provider is asked. Writes only
    // when the configuration, the next window or the records changed; a new polling interval alone
    // waits for the next change.
    void updateSchedule(bool isConfigured, const std::optional<CommuteWindow> &activeWindow,
                        const std::optional<CommuteWindow> &nextWindow, CommuteDirection direction,
                        double pollingInterval, const QDateTime &now);

    // Called after a successful refresh inside a window, outside developer mode.
    void recordSample(const RouteResult &result, const CommuteWindow &window, CommuteDirection direction,
                      double baseline, TrafficMood mood, double pollingInterval, const QDateTime &now);

    // A sample's snapshot replaces the file atomically but waits for the disk only every this many
    // samples (a quarter of an hour at one a minute); a window's opening or closing always does.
    static constexpr int kSamplesPerDiskFlush = 15;

    // Waits until every snapshot handed to the disk so far is written.
    static void waitForWrites();

    const std::optional<CommuteHistoryStore> &store() const { return m_store; }
    // The in-memory snapshot; absent until the first operation that reaches the store.
    const std::optional<CommuteHistorySnapshot> &snapshot() const { return m_snapshot; }

private:
    bool reportMissingStore();
    const CommuteHistorySnapshot &currentSnapshot(const CommuteHistoryStore &store);
    void commit(CommuteHistorySnapshot snapshot, const CommuteHistoryStore &store, FileSync sync);
    static QList<RouteSummary> alternates(const RouteResult &result);
    static QList<IncidentSummary> incidents(const RouteResult &result);

    const std::optional<CommuteHistoryStore> m_store;
    std::optional<CommuteHistorySnapshot> m_snapshot;
    bool m_reportedMissingContainer = false;
    // Samples written since the snapshot was last flushed to the disk; a run's first sample is.
    int m_unflushedSamples = kSamplesPerDiskFlush - 1;
    WidgetCenter &m_widgetCenter;
};

} // namespace tolvane
