#pragma once

#include "model/CommuteWindowSlot.h"
#include "model/JsonFields.h"

#include <QDateTime>
#include <QJsonObject>

namespace tolvane {

// One concrete occurrence of a commute window; `end` is never before `start`.
struct CommuteWindow {
    CommuteWindowSlot slot = CommuteWindowSlot::morning;
    QDateTime start;
    QDateTime end;

    // Same slot and the same two instants (exact to the millisecond, whatever the time zone).
    friend bool operator==(const CommuteWindow &, const CommuteWindow &) = default;

    // {"slot": "morning", "start": "2025-03-04T07:00:00Z", "end": ...}. The instants are written in
    // whole seconds, so a window whose instants carry milliseconds reads back different.
    QJsonObject toJson() const;
    // All three keys are required; the dates only in the strict file form.
    static Decoded<CommuteWindow> fromJson(const QJsonObject &object);
};

} // namespace tolvane
