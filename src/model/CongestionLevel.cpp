/*
 * Maps each congestion level to its stored text and hashes that text.
 */
#include "model/CongestionLevel.h"

namespace tolvane {

QString rawValue(CongestionLevel value)
{
    switch (value) {
    case CongestionLevel::unknown: return QStringLiteral("unknown");
    case CongestionLevel::low: return QStringLiteral("low");
    case CongestionLevel::moderate: return QStringLiteral("moderate");
    case CongestionLevel::heavy: return QStringLiteral("heavy");
    case CongestionLevel::severe: return QStringLiteral("severe");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // about a forgotten case.
    return {};
}

size_t qHash(CongestionLevel value, size_t seed) noexcept
{
    return ::qHash(rawValue(value), seed);
}

} // namespace tolvane
