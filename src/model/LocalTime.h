#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace tolvane {

// The instant at which the wall clock of `zone` shows `date` `time`. A wall time skipped by a
// daylight-saving change resolves to the next existing instant (the moment the clocks jumped);
// a wall time that occurs twice resolves to its first occurrence. Invalid input gives an invalid
// QDateTime. The result carries `zone`, so date() and time() read as local wall components.
QDateTime makeLocalDateTime(QDate date, QTime time, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The instant `instant` seen on the wall clock of `zone`.
QDateTime toZone(const QDateTime &instant, const QTimeZone &zone = QTimeZone::systemTimeZone());

// Weekday numbering used throughout the settings: 1 = Sunday ... 7 = Saturday.
int weekdayNumber(QDate date);

} // namespace tolvane
