#include "widget/CommuteRecordExtensions.h"

#include "model/LocalTime.h"

namespace tolvane {

std::optional<double> baselineMinutes(const CommuteWindowRecord &record)
{
    if (record.samples.isEmpty())
        return std::nullopt;
    return record.samples.last().baseline / 60;
}

QString shortLabel(const CommuteWindowRecord &record, const QLocale &locale, const QTimeZone &timeZone)
{
    const int weekday = toZone(record.window.start, timeZone).date().dayOfWeek();
    const QLatin1String half =
        record.window.slot == CommuteWindowSlot::morning ? QLatin1String("AM") : QLatin1String("PM");
    return locale.dayName(weekday, QLocale::ShortFormat) + u' ' + half;
}

} // namespace tolvane
