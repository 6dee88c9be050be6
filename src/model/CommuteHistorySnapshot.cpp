/*
 * Moves window records through their life: an active record is opened for a window and direction,
 * retired when its window has ended or another one takes its place, and kept as the last completed
 * record until its last sample is too old. The return values tell callers whether the snapshot
 * changed.
 */
#include "model/CommuteHistorySnapshot.h"

namespace tolvane {

namespace {
constexpr qint64 kCompletedRecordLifetimeMs = 86'400'000;
} // namespace

const CommuteHistorySnapshot &CommuteHistorySnapshot::notConfigured()
{
    static const CommuteHistorySnapshot value;
    return value;
}

void CommuteHistorySnapshot::retire(CommuteWindowRecord record)
{
    // A window without samples has nothing to show afterwards, so it does not displace the last one.
    if (!record.samples.isEmpty())
        lastCompletedRecord = std::move(record);
}

bool CommuteHistorySnapshot::closeWindowIfEnded(const QDateTime &now)
{
    if (!activeRecord || !(now > activeRecord->window.end))
        return false;
    CommuteWindowRecord closed = std::move(*activeRecord);
    // A moved-from optional still counts as holding a value, so it has to be cleared explicitly.
    activeRecord.reset();
    retire(std::move(closed));
    return true;
}

bool CommuteHistorySnapshot::dropExpiredCompletedRecord(const QDateTime &now)
{
    // Without a last sample there is no age to measure, so such a record stays.
    if (!lastCompletedRecord || lastCompletedRecord->samples.isEmpty())
        return false;
    // Exactly 86,400,000 ms (24 hours) is still kept; one millisecond more is not.
    if (lastCompletedRecord->samples.last().at.msecsTo(now) <= kCompletedRecordLifetimeMs)
        return false;
    lastCompletedRecord.reset();
    return true;
}

bool CommuteHistorySnapshot::ensureActiveRecord(const CommuteWindow &window, CommuteDirection direction,
                                                double pollingInterval)
{
    if (activeRecord && activeRecord->matches(window, direction))
        return false;
    if (activeRecord) {
        CommuteWindowRecord previous = std::move(*activeRecord);
        activeRecord.reset();
        retire(std::move(previous));
    }
    CommuteWindowRecord record;
    record.window = window;
    record.direction = direction;
    record.pollingInterval = pollingInterval;
    activeRecord = std::move(record);
    return true;
}

} // namespace tolvane
