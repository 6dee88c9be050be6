#pragma once

#include "ui/kit/ColorScheme.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

namespace ScheduleText {
inline const QString commuteDaysTitle = QStringLiteral("Commute days");
inline const QString watchTrafficOn = QStringLiteral("Watch traffic on");
inline const QString commuteWindowsTitle = QStringLiteral("Commute windows");
inline const QString commuteWindowsFooter =
    QStringLiteral("Outside these hours Tolvane keeps checking, just less often.");
inline const QString morning = QStringLiteral("Morning");
inline const QString evening = QStringLiteral("Evening");
inline const QString to = QStringLiteral("to");
inline const QString howOftenTitle = QStringLiteral("How often to check");
inline const QString footerWithKey =
    QStringLiteral("Estimated from your days, windows, and check frequency. "
                   "Mapbox includes 100,000 free Directions requests a month.");
inline const QString footerWithoutKey =
    QStringLiteral("OpenStreetMap routing needs no key. Its public server is shared by everyone, so check "
                   "only as often as you need.");
inline const QString duringACommute = QStringLiteral("During a commute");
inline const QString restOfTheDay = QStringLiteral("The rest of the day");
inline const QString estimatedUse = QStringLiteral("Estimated Mapbox use");
} // namespace ScheduleText

// One choice of a window picker: a time on the half-hour grid.
struct TimeSlot {
    QString label;
    int hour = 0;
    int minute = 0;

    // Minutes after midnight.
    int value() const { return hour * 60 + minute; }
    friend bool operator==(const TimeSlot &, const TimeSlot &) = default;
};

// One choice of a polling-interval picker.
struct IntervalOption {
    QString label;
    double seconds = 0;
    friend bool operator==(const IntervalOption &, const IntervalOption &) = default;
};

// One day chip of the weekday picker.
struct WeekdayChip {
    int weekday = 1; // 1 = Sunday ... 7 = Saturday
    QString symbol;  // the very short name ("M")
    QString name;    // the full name, for accessibility ("Monday")
    bool selected = false;
    friend bool operator==(const WeekdayChip &, const WeekdayChip &) = default;
};

enum class UsageTone { green, orange, red };

// The monthly Mapbox request estimate under the polling pickers.
struct UsageEstimate {
    QString text;    // "3,832 of 100,000 free"
    double fraction; // of the free allowance, at most 1
    UsageTone tone;
    friend bool operator==(const UsageEstimate &, const UsageEstimate &) = default;
};

// What the Schedule pane shows for the settings in force.
struct ScheduleModel {
    QList<WeekdayChip> days;
    // Selected slot of each window picker (start, end), none when the stored time is off the grid.
    std::optional<int> morningStart, morningEnd, eveningStart, eveningEnd;
    std::optional<int> commuteInterval, offPeakInterval;
    QString howOftenFooter;
    // Only while an access key is in effect.
    std::optional<UsageEstimate> estimate;
    friend bool operator==(const ScheduleModel &, const ScheduleModel &) = default;
};

class SettingsStore;

namespace SchedulePresenter {

inline constexpr qint64 freeMonthlyRequests = 100000;

// 12:00 AM ... 11:30 PM, every half hour, whatever the locale's clock.
QList<TimeSlot> timeSlots();
QString slotLabel(int hour, int minute);
// The slot showing `hour`:`minute`; none off the half-hour grid.
std::optional<int> slotIndex(qint64 hour, qint64 minute);

QList<IntervalOption> commuteIntervals();
QList<IntervalOption> offPeakIntervals();
// The option of exactly `seconds`; none for a value not in the table.
std::optional<int> optionIndex(const QList<IntervalOption> &options, double seconds);

QString howOftenFooter(bool keyInEffect);

UsageEstimate usageEstimate(qint64 requests, const QLocale &locale = QLocale());
AdaptiveColor usageColor(UsageTone tone);

// The seven chips from the locale's first weekday on.
QList<WeekdayChip> weekdayChips(const QSet<int> &selection, const QLocale &locale = QLocale());
// The selection after pressing `weekday`: added when absent, removed when present unless it is the
// last day left.
QSet<int> toggledDays(const QSet<int> &selection, int weekday);

ScheduleModel present(const SettingsStore &settings, const QLocale &locale = QLocale());

} // namespace SchedulePresenter

} // namespace tolvane
