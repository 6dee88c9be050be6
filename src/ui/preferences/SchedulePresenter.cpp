#include "ui/preferences/SchedulePresenter.h"

#include "settings/SettingsStore.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace tolvane::SchedulePresenter {

namespace {
constexpr double orangeFrom = 0.5;
constexpr double redFrom = 0.8;

// Qt counts Monday as 1 and Sunday as 7; the settings count Sunday as 1.
int settingsWeekday(Qt::DayOfWeek day)
{
    return int(day) % 7 + 1;
}

int qtDay(int weekday)
{
    return weekday == 1 ? 7 : weekday - 1;
}
} // namespace

QString slotLabel(int hour, int minute)
{
    const int clockHour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    return QStringLiteral("%1:%2 %3")
        .arg(clockHour)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QList<TimeSlot> timeSlots()
{
    QList<TimeSlot> result;
    result.reserve(48);
    for (int hour = 0; hour < 24; ++hour) {
        for (const int minute : {0, 30})
            result.append({slotLabel(hour, minute), hour, minute});
    }
    return result;
}

std::optional<int> slotIndex(qint64 hour, qint64 minute)
{
    if (hour < 0 || hour > 23 || (minute != 0 && minute != 30))
        return std::nullopt;
    return int(hour * 2 + minute / 30);
}

QList<IntervalOption> commuteIntervals()
{
    return {{QStringLiteral("Every minute"), 60},
            {QStringLiteral("Every 3 minutes"), 180},
            {QStringLiteral("Every 5 minutes"), 300},
            {QStringLiteral("Every 10 minutes"), 600}};
}

QList<IntervalOption> offPeakIntervals()
{
    return {{QStringLiteral("Every 5 minutes"), 300},
            {QStringLiteral("Every 10 minutes"), 600},
            {QStringLiteral("Every 15 minutes"), 900},
            {QStringLiteral("Every 30 minutes"), 1800}};
}

std::optional<int> optionIndex(const QList<IntervalOption> &options, double seconds)
{
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].seconds == seconds)
            return i;
    }
    return std::nullopt;
}

QString howOftenFooter(bool keyInEffect)
{
    return keyInEffect ? ScheduleText::footerWithKey : ScheduleText::footerWithoutKey;
}

UsageEstimate usageEstimate(qint64 requests, const QLocale &locale)
{
    const double fraction = std::min(double(requests) / double(freeMonthlyRequests), 1.0);
    const UsageTone tone =
        fraction < orangeFrom ? UsageTone::green : (fraction < redFrom ? UsageTone::orange : UsageTone::red);
    return {locale.toString(requests) + QStringLiteral(" of ") + locale.toString(freeMonthlyRequests) +
                QStringLiteral(" free"),
            fraction, tone};
}

AdaptiveColor usageColor(UsageTone tone)
{
    switch (tone) {
    case UsageTone::green:
        return AdaptiveColor::fixed(Palette::brandGreen());
    case UsageTone::orange:
        return Palette::orange();
    case UsageTone::red:
        return Palette::red();
    }
    return AdaptiveColor::fixed(Palette::brandGreen());
}

QList<WeekdayChip> weekdayChips(const QSet<int> &selection, const QLocale &locale)
{
    QList<WeekdayChip> chips;
    for (const int weekday : SettingsStore::orderedWeekdays(settingsWeekday(locale.firstDayOfWeek()))) {
        // Locales without letters for the days (the C locale numbers them) take the short name's first.
        QString symbol = locale.dayName(qtDay(weekday), QLocale::NarrowFormat);
        if (symbol.isEmpty() || symbol.at(0).isDigit())
            symbol = locale.dayName(qtDay(weekday), QLocale::ShortFormat).left(1);
        chips.append({weekday, symbol, locale.dayName(qtDay(weekday), QLocale::LongFormat),
                      selection.contains(weekday)});
    }
    return chips;
}

QSet<int> toggledDays(const QSet<int> &selection, int weekday)
{
    QSet<int> result = selection;
    if (!result.contains(weekday))
        result.insert(weekday);
    else if (result.size() > 1)
        result.remove(weekday);
    return result;
}

ScheduleModel present(const SettingsStore &settings, const QLocale &locale)
{
    ScheduleModel model;
    model.days = weekdayChips(settings.commuteDays(), locale);
    model.morningStart = slotIndex(settings.morningStartHour(), settings.morningStartMinute());
    model.morningEnd = slotIndex(settings.morningEndHour(), settings.morningEndMinute());
    model.eveningStart = slotIndex(settings.eveningStartHour(), settings.eveningStartMinute());
    model.eveningEnd = slotIndex(settings.eveningEndHour(), settings.eveningEndMinute());
    model.commuteInterval = optionIndex(commuteIntervals(), settings.commutePollingInterval());
    model.offPeakInterval = optionIndex(offPeakIntervals(), settings.offPeakPollingInterval());
    const bool keyInEffect = settings.effectiveMapboxKey().has_value();
    model.howOftenFooter = howOftenFooter(keyInEffect);
    if (keyInEffect)
        model.estimate = usageEstimate(settings.estimatedMonthlyAPIRequests(), locale);
    return model;
}

} // namespace tolvane::SchedulePresenter
