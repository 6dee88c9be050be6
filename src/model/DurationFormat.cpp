/*
 * Builds duration and clock texts from whole minutes by integer division and remainder. The
 * compact and readable styles share format() and differ only in the unit and gap they pass, while
 * the hero and clock texts share the padded "h:mm" builder.
 */
#include "model/DurationFormat.h"

#include <cmath>
#include <limits>

namespace tolvane::DurationFormat {

namespace {
const QLatin1String kHourUnit("h");
const QLatin1String kMinuteUnit("m");
const QString kCompactSub60Unit = QStringLiteral("m");
const QString kReadableSub60Unit = QStringLiteral(" min");
const QString kReadableHourGap = QStringLiteral(" ");
const QLatin1String kHeroMinuteUnit("min");
const QLatin1String kHeroHourUnit("hr");
const QLatin1String kAm("AM");
const QLatin1String kPm("PM");

// "%d:%02d"
QString hoursAndMinutes(int first, int second)
{
    return QString::number(first) + u':' + QStringLiteral("%1").arg(second, 2, 10, QLatin1Char('0'));
}
} // namespace

QString format(int minutes, const QString &sub60Unit, const QString &hourGap)
{
    // Negative minutes stop here, so the division below never yields a negative remainder.
    if (minutes < 60)
        return QString::number(minutes) + sub60Unit;
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + kHourUnit;
    return QString::number(hours) + kHourUnit + hourGap + QString::number(rest) + kMinuteUnit;
}

QString compact(int minutes)
{
    return format(minutes, kCompactSub60Unit, QString());
}

QString readable(int minutes)
{
    return format(minutes, kReadableSub60Unit, kReadableHourGap);
}

HeroText hero(int minutes)
{
    if (minutes <= 59)
        return {QString::number(minutes), kHeroMinuteUnit};
    return {hoursAndMinutes(minutes / 60, minutes % 60), kHeroHourUnit};
}

QString clock(int hour, int minute)
{
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return hoursAndMinutes(shown, minute) + u' ' + (hour < 12 ? kAm : kPm);
}

int roundedMinutes(double seconds)
{
    const double minutes = std::round(seconds / 60.0); // std::round rounds halves away from zero
    // NaN fails every comparison, so it would slip past both limits below and reach the cast.
    if (std::isnan(minutes))
        return 0;
    // Converting a double outside the int range is undefined behaviour, so the limits, infinities
    // included, are answered before the cast.
    if (minutes <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (minutes >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(minutes);
}

} // namespace tolvane::DurationFormat
