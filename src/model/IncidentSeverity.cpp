/*
 * Maps each severity to its stored text and hashes that text; a value outside the enumerators
 * gives a null string.
 */
#include "model/IncidentSeverity.h"

namespace tolvane {

QString rawValue(IncidentSeverity value)
{
    switch (value) {
    case IncidentSeverity::minor: return QStringLiteral("minor");
    case IncidentSeverity::major: return QStringLiteral("major");
    case IncidentSeverity::severe: return QStringLiteral("severe");
    }
    return {};
}

size_t qHash(IncidentSeverity value, size_t seed) noexcept
{
    return ::qHash(rawValue(value), seed);
}

} // namespace tolvane
