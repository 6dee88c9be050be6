/*
 * Keeps one process-wide optional instant in a function-local static; now() returns it while set
 * and the caller's real time otherwise.
 */
#include "model/DevClock.h"

namespace tolvane::DevClock {

namespace {
std::optional<QDateTime> &pinned()
{
    static std::optional<QDateTime> instant;
    return instant;
}
} // namespace

std::optional<QDateTime> override()
{
    return pinned();
}

void setOverride(std::optional<QDateTime> instant)
{
    pinned() = std::move(instant);
}

QDateTime now(const QDateTime &realNow)
{
    return pinned().value_or(realNow);
}

} // namespace tolvane::DevClock
