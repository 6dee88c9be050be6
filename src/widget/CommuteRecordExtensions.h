#pragma once

#include "model/CommuteWindowRecord.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tolvane {

// What the widget adds to the shared record type.

// The usual drive time the chart draws as its reference: the last sample's baseline in minutes;
// none without samples.
std::optional<double> baselineMinutes(const CommuteWindowRecord &record);

// The short weekday of the window's start in `timeZone`, named in `locale`, then "AM" for a
// morning or "PM" for an evening window: "Wed PM".
QString shortLabel(const CommuteWindowRecord &record, const QLocale &locale = QLocale(),
                   const QTimeZone &timeZone = QTimeZone::systemTimeZone());

} // namespace tolvane
