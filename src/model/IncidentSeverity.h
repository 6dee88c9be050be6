#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// How serious a reported incident is.
enum class IncidentSeverity { minor, major, severe };

template <>
struct EnumCases<IncidentSeverity> {
    static constexpr std::array values{IncidentSeverity::minor, IncidentSeverity::major, IncidentSeverity::severe};
};

// The stored text of the case.
QString rawValue(IncidentSeverity value);

// Hashing follows the stored text.
size_t qHash(IncidentSeverity value, size_t seed = 0) noexcept;

} // namespace tolvane
