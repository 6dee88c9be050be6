#pragma once

#include <QDateTime>

#include <optional>

namespace tolvane {

// The pinned "now" of the views' time texts, set by capture mode and the developer pane. The
// engine's own timing never reads it. Main thread only; absent at start, never persisted.
namespace DevClock {

std::optional<QDateTime> override();
void setOverride(std::optional<QDateTime> instant);

// The pinned instant when there is one, else `realNow`.
QDateTime now(const QDateTime &realNow);

} // namespace DevClock
} // namespace tolvane
