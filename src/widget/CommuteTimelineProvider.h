#pragma once

#include "model/CommuteHistorySnapshot.h"
#include "platform/system/Clock.h"
#include "widget/CommuteEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// The widget asks for nothing by itself: a new timeline comes only when the main program touches
// the reload stamp after saving the snapshot, or when the desktop asks.
enum class TimelineReloadPolicy { never };

struct CommuteTimeline {
    QList<CommuteEntry> entries; // ascending dates, the first at the request time
    TimelineReloadPolicy policy = TimelineReloadPolicy::never;

    friend bool operator==(const CommuteTimeline &, const CommuteTimeline &) = default;
};

// What the widget host says about a request.
struct CommuteTimelineContext {
    bool isPreview = false; // drawn in the widget gallery, where no real data may be shown
};

// Turns the snapshot the main program keeps in the shared container into the widget's entries.
// Reads "current.json" afresh on every request and never writes, creates or logs anything: a
// missing container or file, bytes that do not decode and another schema all read as not
// configured.
class CommuteTimelineProvider {
public:
    // `containerDir` is absent when the shared container cannot be reached.
    explicit CommuteTimelineProvider(std::optional<QString> containerDir,
                                     const Clock &clock = Clock::system());

    // This user's container folder, whether or not it exists yet (it is never created here). Absent
    // when there is no data folder at all and in a test run, so tests never show a real snapshot.
    static const std::optional<QString> &sharedContainer();

    // The preview record, live and fresh, dated now; reads no file.
    CommuteEntry placeholder(const CommuteTimelineContext &context = {}) const;

    // One entry for now: the preview record in the gallery, else the state of the snapshot.
    CommuteEntry snapshot(const CommuteTimelineContext &context = {}) const;

    // One entry for now and one for each later instant at which the state changes, all derived from
    // one reading of the file.
    CommuteTimeline timeline(const CommuteTimelineContext &context = {}) const;

private:
    CommuteHistorySnapshot loadSnapshot() const;

    std::optional<QString> m_containerDir;
    const Clock &m_clock;
};

} // namespace tolvane
