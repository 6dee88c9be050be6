#pragma once

#include "model/CommuteWindowRecord.h"

#include <optional>

namespace tolvane {

// The commute history the main program keeps for the widget program: the window in progress, the
// last completed one, the next window and the polling interval. Changed only through the
// operations below, each of which says whether it changed anything.
struct CommuteHistorySnapshot {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    bool isConfigured = false;
    std::optional<CommuteWindowRecord> activeRecord;
    std::optional<CommuteWindowRecord> lastCompletedRecord;
    std::optional<CommuteWindow> nextWindow;
    double pollingInterval = 60; // seconds

    // The snapshot that stands for nothing known.
    static const CommuteHistorySnapshot &notConfigured();

    // Closes the active record once `now` is past its window's end (at the end itself the window
    // is still open). A closed record with samples becomes the last completed record.
    bool closeWindowIfEnded(const QDateTime &now);

    // Removes the last completed record once its last sample is more than a day old.
    bool dropExpiredCompletedRecord(const QDateTime &now);

    // Makes sure an active record for this window and direction exists, retiring any other one.
    // An existing matching record keeps its own polling interval.
    bool ensureActiveRecord(const CommuteWindow &window, CommuteDirection direction, double pollingInterval);

    friend bool operator==(const CommuteHistorySnapshot &, const CommuteHistorySnapshot &) = default;

private:
    void retire(CommuteWindowRecord record);
};

} // namespace tolvane
