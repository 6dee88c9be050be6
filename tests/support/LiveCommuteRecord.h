#pragma once

#include "model/CommuteHistorySnapshot.h"

#include <QDateTime>
#include <QList>

namespace tolvane::test {

// What the main program keeps while a commute window is in force at `now`: the last half hour
// sampled every three minutes, the newest a minute old, 34 minutes against a usual 28.
inline CommuteWindowRecord liveCommuteRecord(const QDateTime &now)
{
    CommuteWindowRecord record;
    record.window = {CommuteWindowSlot::evening, now.addSecs(-1800), now.addSecs(7200)};
    record.direction = CommuteDirection::toHome;
    record.pollingInterval = 180;
    const QList<int> minutes{29, 30, 31, 31, 33, 35, 36, 35, 34, 34};
    for (qsizetype i = 0; i < minutes.size(); ++i) {
        const int m = minutes.at(i);
        record.samples.append({now.addSecs(-60 - 180 * (minutes.size() - 1 - i)), m * 60.0, 1680,
                               m > 32 ? TrafficMood::moderate : TrafficMood::clear,
                               QStringLiteral("via Alder Road")});
    }
    return record;
}

// The snapshot of that record.
inline CommuteHistorySnapshot liveCommuteSnapshot(const QDateTime &now)
{
    CommuteHistorySnapshot snapshot;
    snapshot.isConfigured = true;
    snapshot.pollingInterval = 180;
    snapshot.activeRecord = liveCommuteRecord(now);
    return snapshot;
}

} // namespace tolvane::test
