#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace tolvane {

// The system's time zone. When the system names a zone that does not exist (a TZ naming no
// zone), UTC, as the C library reads such a setting; every local wall time stays defined.
QTimeZone systemTimeZone();
// Whether the system's own zone is unknown, so systemTimeZone() stands in with UTC.
bool systemTimeZoneIsUnknown();

// The instant at which the wall clock of `zone` shows `date` `time`. A wall time skipped by a
// daylight-saving change resolves to the next existing instant (the moment the clocks jumped);
// a wall time that occurs twice resolves to its first occurrence. Invalid input gives an invalid
// QDateTime. The result carries `zone`, so date() and time() read as local wall components.
QDateTime makeLocalDateTime(QDate date, QTime time, const QTimeZone &zone = systemTimeZone());

// The instant `instant` seen on the wall clock of `zone`.
QDateTime toZone(const QDateTime &instant, const QTimeZone &zone = systemTimeZone());

// Weekday numbering used throughout the settings: 1 = Sunday ... 7 = Saturday.
int weekdayNumber(QDate date);

} // namespace tolvane
