#include "settings/CommuteSchedule.h"

#include "logging/DiagnosticsService.h"
#include "model/LocalTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

namespace tolvane {

namespace {

constexpr qint64 kMinutesPerDay = 1440;
// Edge minutes are used as stored, but clamped far beyond any clock minute (about 1900 years) so
// that absurd stored hours cannot overflow the minute and second arithmetic.
constexpr qint64 kEdgeMinuteLimit = 1'000'000'000;
constexpr double kMinimumPollingInterval = 60;
constexpr double kBudgetMinutesPerMonth = 28800;
constexpr qint64 kFallbackBoundarySeconds = 3600;

qint64 edgeMinute(qint64 hour, qint64 minute)
{
    qint64 product = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(hour, qint64(60), &product) || __builtin_add_overflow(product, minute, &sum))
        return (hour < 0) ? -kEdgeMinuteLimit : kEdgeMinuteLimit;
    return std::clamp(sum, -kEdgeMinuteLimit, kEdgeMinuteLimit);
}

struct WindowRow {
    CommuteWindowSlot slot;
    qint64 start;
    qint64 end;

    bool wraps() const { return end < start; }
    qint64 length() const { return wraps() ? end - start + kMinutesPerDay : end - start; }
};

std::array<WindowRow, 2> windowRows(const CommuteSchedule &s)
{
    return {{
        {CommuteWindowSlot::morning, edgeMinute(s.morningStartHour, s.morningStartMinute),
         edgeMinute(s.morningEndHour, s.morningEndMinute)},
        {CommuteWindowSlot::evening, edgeMinute(s.eveningStartHour, s.eveningStartMinute),
         edgeMinute(s.eveningEndHour, s.eveningEndMinute)},
    }};
}

// The first instant of `date` on the zone's wall clock (01:00 on a day whose midnight was skipped).
QDateTime startOfDay(QDate date, const QTimeZone &zone)
{
    return makeLocalDateTime(date, QTime(0, 0), zone);
}

QDateTime plusMinutes(const QDateTime &instant, qint64 minutes)
{
    return instant.addSecs(minutes * 60);
}

struct InWindow {
    WindowRow row;
    bool anchoredOnPreviousDay;
};

// The window in force at the wall-clock minute of `local` on a commute day; morning wins ties.
std::optional<InWindow> inWindow(const CommuteSchedule &s, const QDateTime &local)
{
    const qint64 minute = local.time().hour() * 60 + local.time().minute();
    const int weekday = weekdayNumber(local.date());
    const int previousWeekday = weekday == 1 ? 7 : weekday - 1;
    for (const WindowRow &row : windowRows(s)) {
        bool entered = false;
        bool previousDay = false;
        if (!row.wraps()) {
            entered = row.start <= minute && minute <= row.end;
        } else if (minute <= row.end) {
            entered = true;
            previousDay = true;
        } else {
            entered = minute >= row.start;
        }
        if (entered && s.commuteDays.contains(previousDay ? previousWeekday : weekday))
            return InWindow{row, previousDay};
    }
    return std::nullopt;
}

} // namespace

std::optional<CommuteWindow> CommuteSchedule::activeWindow(const QDateTime &at, const QTimeZone &zone) const
{
    if (!at.isValid())
        return std::nullopt;
    const QDateTime local = at.toTimeZone(zone);
    const auto found = inWindow(*this, local);
    if (!found)
        return std::nullopt;
    const QDate anchor = found->anchoredOnPreviousDay ? local.date().addDays(-1) : local.date();
    const QDateTime dayStart = startOfDay(anchor, zone);
    const QDateTime start = plusMinutes(dayStart, found->row.start);
    const QDateTime end = plusMinutes(start, found->row.length());
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    return CommuteWindow{found->row.slot, start, end};
}

std::optional<CommuteDirection> CommuteSchedule::commuteDirection(const QDateTime &at,
                                                                  const QTimeZone &zone) const
{
    if (!at.isValid())
        return std::nullopt;
    const auto found = inWindow(*this, at.toTimeZone(zone));
    if (!found)
        return std::nullopt;
    return found->row.slot == CommuteWindowSlot::morning ? CommuteDirection::toWork
                                                         : CommuteDirection::toHome;
}

std::optional<CommuteWindow> CommuteSchedule::nextWindow(const QDateTime &after, const QTimeZone &zone) const
{
    if (!after.isValid())
        return std::nullopt;
    const QDate today = after.toTimeZone(zone).date();
    const auto rows = windowRows(*this);
    const qint64 earliestRowStart = std::min(rows[0].start, rows[1].start);
    std::optional<CommuteWindow> best;
    // Eight days, so a commute day whose windows have passed today finds next week's.
    for (int offset = 0; offset <= 7; ++offset) {
        const QDate date = today.addDays(offset);
        if (!commuteDays.contains(weekdayNumber(date)))
            continue;
        const QDateTime dayStart = startOfDay(date, zone);
        if (!dayStart.isValid())
            continue;
        // Days start later and later, so once a day's earliest window cannot beat the best found,
        // no later day's can.
        if (best && plusMinutes(dayStart, earliestRowStart) >= best->start)
            break;
        for (const WindowRow &row : rows) {
            const QDateTime start = plusMinutes(dayStart, row.start);
            if (!start.isValid() || start <= after)
                continue;
            if (!best || start < best->start)
                best = CommuteWindow{row.slot, start, plusMinutes(start, row.length())};
        }
    }
    return best;
}

QDateTime CommuteSchedule::nextBoundary(const QDateTime &after, const QTimeZone &zone) const
{
    const QDate today = after.toTimeZone(zone).date();
    const auto rows = windowRows(*this);
    const std::array<qint64, 4> edges{rows[0].start, rows[0].end, rows[1].start, rows[1].end};
    std::optional<QDateTime> best;
    for (int offset = 0; offset <= 1 && after.isValid(); ++offset) {
        const QDateTime dayStart = startOfDay(today.addDays(offset), zone);
        if (!dayStart.isValid())
            continue;
        for (qint64 edge : edges) {
            const QDateTime candidate = plusMinutes(dayStart, edge);
            if (candidate.isValid() && candidate > after && (!best || candidate < *best))
                best = candidate;
        }
    }
    return best ? *best : after.addSecs(kFallbackBoundarySeconds);
}

QTimeZone CommuteSchedule::systemTimeZone()
{
    if (systemTimeZoneIsUnknown()) {
        // Without this no window would ever open, silently.
        static std::once_flag logged;
        std::call_once(logged, [] {
            DiagnosticsService::shared().log(
                QStringLiteral("system time zone unknown, using UTC"), LogLevel::warning,
                LogCategory::settings,
                {{QStringLiteral("zone"),
                  LoggableValue::publicValue(QString::fromUtf8(QTimeZone::systemTimeZoneId()).left(64))}});
        });
    }
    return tolvane::systemTimeZone();
}

double CommuteSchedule::effectivePollingInterval(double seconds)
{
    if (!std::isfinite(seconds))
        return kMinimumPollingInterval;
    return std::max(seconds, kMinimumPollingInterval);
}

double CommuteSchedule::pollingInterval(const QDateTime &now, const QTimeZone &zone) const
{
    const bool inside = commuteDirection(now, zone).has_value();
    return effectivePollingInterval(inside ? commutePollingInterval : offPeakPollingInterval);
}

qint64 CommuteSchedule::estimatedMonthlyAPIRequests() const
{
    const auto rows = windowRows(*this);
    const double windowMinutes = double(rows[0].length() + rows[1].length());
    const double daysPerMonth = double(commuteDays.size()) * 365 / 12 / 7;
    const double commuteInterval = effectivePollingInterval(commutePollingInterval);
    const double offPeakInterval = effectivePollingInterval(offPeakPollingInterval);
    double offPeakMinutes = kBudgetMinutesPerMonth - daysPerMonth * windowMinutes;
    if (!(offPeakMinutes >= 0))
        offPeakMinutes = 0;
    const double requests =
        offPeakMinutes * 60 / offPeakInterval + daysPerMonth * (windowMinutes * 60 / commuteInterval);
    // std::round rounds halves away from zero.
    return qint64(std::round(requests));
}

} // namespace tolvane
