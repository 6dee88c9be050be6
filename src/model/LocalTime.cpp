#include "model/LocalTime.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace tolvane {

namespace {

std::optional<qint64> matchingInstant(qint64 wallAsUtcMs, int offsetSeconds, QDate date, QTime time,
                                      const QTimeZone &zone)
{
    const qint64 candidate = wallAsUtcMs - qint64(offsetSeconds) * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(candidate, zone);
    if (local.date() == date && local.time() == time)
        return candidate;
    return std::nullopt;
}

} // namespace

namespace {

struct SystemZone {
    QTimeZone zone;
    bool known = false;
};

// QTimeZone::systemTimeZone() builds the zone afresh, rules and all, on every call, and the engine
// asks several times per refresh. The zone is kept and built again only when the system names
// another one.
SystemZone currentSystemZone()
{
    static std::mutex mutex;
    static std::optional<QByteArray> cachedId;
    static SystemZone cached;
    const QByteArray id = QTimeZone::systemTimeZoneId();
    std::lock_guard lock(mutex);
    if (!cachedId || *cachedId != id) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        cached = {zone.isValid() ? zone : QTimeZone::utc(), zone.isValid()};
        cachedId = id;
    }
    return cached;
}

} // namespace

QTimeZone systemTimeZone()
{
    return currentSystemZone().zone;
}

bool systemTimeZoneIsUnknown()
{
    return !currentSystemZone().known;
}

QDateTime makeLocalDateTime(QDate date, QTime time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return {};
    const QDateTime wallAsUtc(date, time, Qt::UTC);
    const qint64 wallMs = wallAsUtc.toMSecsSinceEpoch();

    // Every offset in force within a day either side covers any transition that touches this wall time.
    const int offsetBefore = zone.offsetFromUtc(wallAsUtc.addDays(-1));
    const int offsetAfter = zone.offsetFromUtc(wallAsUtc.addDays(1));
    const int offsetNear = zone.offsetFromUtc(wallAsUtc);

    std::optional<qint64> best;
    for (int offset : {offsetBefore, offsetNear, offsetAfter}) {
        if (auto instant = matchingInstant(wallMs, offset, date, time, zone))
            best = best ? std::min(*best, *instant) : *instant;
    }
    if (best)
        return QDateTime::fromMSecsSinceEpoch(*best, zone);

    // Skipped: read with the offset from before the jump, the wall time lies just past the
    // transition; the transition itself is the next instant that exists.
    const qint64 pastJump = wallMs - qint64(std::max(offsetBefore, offsetNear)) * 1000;
    const qint64 earliest = wallMs - qint64(std::max({offsetBefore, offsetNear, offsetAfter})) * 1000;
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetData transition =
            zone.previousTransition(QDateTime::fromMSecsSinceEpoch(pastJump + 1, Qt::UTC));
        if (transition.atUtc.isValid() && transition.atUtc.toMSecsSinceEpoch() >= earliest - 86'400'000)
            return transition.atUtc.toTimeZone(zone);
    }
    // No transition data: walk forward minute by minute to the first wall time that exists.
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime probe = wallAsUtc.addSecs(qint64(minutes) * 60);
        for (int offset : {offsetBefore, offsetNear, offsetAfter}) {
            if (auto instant =
                    matchingInstant(probe.toMSecsSinceEpoch(), offset, probe.date(), probe.time(), zone))
                return QDateTime::fromMSecsSinceEpoch(*instant, zone);
        }
    }
    return {};
}

QDateTime toZone(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone);
}

int weekdayNumber(QDate date)
{
    return date.dayOfWeek() % 7 + 1;
}

} // namespace tolvane
