#pragma once

#include <QString>

namespace tolvane {

// The one formatter of drive times and clock times shared by every view. Pure, locale-independent,
// never fails.
namespace DurationFormat {

// Below 60 (negatives included): minutes + sub60Unit. Whole hours: "<h>h". Otherwise
// "<h>h" + hourGap + "<m>m".
QString format(int minutes, const QString &sub60Unit, const QString &hourGap);

// 45m, 1h, 1h5m, -3m
QString compact(int minutes);

// 45 min, 1h, 1h 5m, -3 min
QString readable(int minutes);

struct HeroText {
    QString value;
    QString unit;
    friend bool operator==(const HeroText &, const HeroText &) = default;
};

// The large drive-time figure: up to 59 minutes ("59", "min"), from 60 on ("1:05", "hr").
HeroText hero(int minutes);

// 12-hour clock text "9:30 AM" from a calendar hour 0-23 and minute 0-59.
QString clock(int hour, int minute);

// Seconds to whole minutes, halves away from zero (89.9 s -> 1, 90 s -> 2, -90 s -> -2). A value
// that is not a number gives 0; values beyond the int range are clamped.
int roundedMinutes(double seconds);

} // namespace DurationFormat
} // namespace tolvane
