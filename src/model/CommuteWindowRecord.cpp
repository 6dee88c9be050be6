/*
 * Decides whether a record belongs to a given window and direction, whatever was measured in it.
 */
#include "model/CommuteWindowRecord.h"

namespace tolvane {

bool CommuteWindowRecord::matches(const CommuteWindow &other, CommuteDirection otherDirection) const
{
    return window.slot == other.slot && window.start == other.start && window.end == other.end &&
           direction == otherDirection;
}

} // namespace tolvane
