/*
 * Maps each direction to its stored text and hashes that text, so equal values with one seed hash
 * alike.
 */
#include "model/CommuteDirection.h"

namespace tolvane {

QString rawValue(CommuteDirection value)
{
    switch (value) {
    case CommuteDirection::toWork: return QStringLiteral("toWork");
    case CommuteDirection::toHome: return QStringLiteral("toHome");
    }
    return {};
}

size_t qHash(CommuteDirection value, size_t seed) noexcept
{
    return ::qHash(rawValue(value), seed);
}

} // namespace tolvane
