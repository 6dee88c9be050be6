#pragma once

#include "widget/CommuteWidgetState.h"

#include <QDateTime>

namespace tolvane {

// One entry of the widget's timeline: from `date` on, the widget shows `state`.
struct CommuteEntry {
    QDateTime date;
    CommuteWidgetState state;

    friend bool operator==(const CommuteEntry &, const CommuteEntry &) = default;
};

} // namespace tolvane
