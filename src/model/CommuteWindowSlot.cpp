/*
 * Maps each slot to its stored text and hashes that text, so equal values with one seed hash
 * alike.
 */
#include "model/CommuteWindowSlot.h"

namespace tolvane {

QString rawValue(CommuteWindowSlot value)
{
    switch (value) {
    case CommuteWindowSlot::morning: return QStringLiteral("morning");
    case CommuteWindowSlot::evening: return QStringLiteral("evening");
    }
    return {};
}

size_t qHash(CommuteWindowSlot value, size_t seed) noexcept
{
    return ::qHash(rawValue(value), seed);
}

} // namespace tolvane
