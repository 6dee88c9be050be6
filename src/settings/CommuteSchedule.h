#pragma once

#include "model/CommuteDirection.h"
#include "model/CommuteWindow.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <optional>

namespace tolvane {

// The schedule part of the settings (two daily windows, the commute days, the two polling
// intervals) and the answers the rest of the program asks of it. Pure: every answer depends only
// on these values, the instant given and the time zone given (the store passes the system zone,
// read afresh at every call).
struct CommuteSchedule {
    qint64 morningStartHour = 7;
    qint64 morningStartMinute = 0;
    qint64 morningEndHour = 9;
    qint64 morningEndMinute = 30;
    qint64 eveningStartHour = 16;
    qint64 eveningStartMinute = 0;
    qint64 eveningEndHour = 19;
    qint64 eveningEndMinute = 0;
    // Weekday numbers, 1 = Sunday ... 7 = Saturday.
    QSet<int> commuteDays{2, 3, 4, 5, 6};
    double commutePollingInterval = 180;
    double offPeakPollingInterval = 900;

    // The window in force at `at`; a window that wraps past midnight belongs to the day it began on.
    std::optional<CommuteWindow> activeWindow(const QDateTime &at, const QTimeZone &zone) const;
    // toWork inside the morning window, toHome inside the evening window, none outside.
    std::optional<CommuteDirection> commuteDirection(const QDateTime &at, const QTimeZone &zone) const;
    // The first window on a commute day that starts strictly after `after`, looking eight days ahead.
    std::optional<CommuteWindow> nextWindow(const QDateTime &after, const QTimeZone &zone) const;
    // The first window edge of today or tomorrow strictly after `after` (commute day or not);
    // an hour later when there is none.
    QDateTime nextBoundary(const QDateTime &after, const QTimeZone &zone) const;
    // Seconds between polls at `now`: the commute interval inside a window, the off-peak one
    // outside, never under 60.
    double pollingInterval(const QDateTime &now, const QTimeZone &zone) const;
    // About how many directions requests a month this schedule costs.
    qint64 estimatedMonthlyAPIRequests() const;

    // The zone the store passes: the system's, or UTC when the system names no existing zone
    // (logged once per run).
    static QTimeZone systemTimeZone();

    // A stored interval as used for polling: at least 60 seconds, and 60 when it is not finite.
    static double effectivePollingInterval(double seconds);
};

} // namespace tolvane
