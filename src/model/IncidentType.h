#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// The kind of a traffic incident. The stored texts are the directions service's own type names.
enum class IncidentType { accident, congestion, construction, disabledVehicle, laneRestriction, roadClosure, roadHazard, weather, plannedEvent, other };

template <>
struct EnumCases<IncidentType> {
    static constexpr std::array values{IncidentType::accident, IncidentType::congestion, IncidentType::construction, IncidentType::disabledVehicle, IncidentType::laneRestriction, IncidentType::roadClosure, IncidentType::roadHazard, IncidentType::weather, IncidentType::plannedEvent, IncidentType::other};
};

// The stored text of the case.
QString rawValue(IncidentType value);

// Hashing follows the stored text.
size_t qHash(IncidentType value, size_t seed = 0) noexcept;

// The upper-case caption shown for the type ("ROAD CLOSED").
QString label(IncidentType value);

// The symbol image name of the type in the icon catalogue ("xmark.circle").
QString icon(IncidentType value);

} // namespace tolvane
