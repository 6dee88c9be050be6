/*
 * Maps each incident type to three independent texts: the stored one, the caption and the icon
 * name. Each mapping is a switch without a default label, so compilers that warn about unhandled
 * enumerators can point at all three when a type is added. The hash is built from the stored text,
 * so changing that text changes the hash too.
 */
#include "model/IncidentType.h"

namespace tolvane {

QString rawValue(IncidentType value)
{
    switch (value) {
    case IncidentType::accident: return QStringLiteral("accident");
    case IncidentType::congestion: return QStringLiteral("congestion");
    case IncidentType::construction: return QStringLiteral("construction");
    case IncidentType::disabledVehicle: return QStringLiteral("disabled_vehicle");
    case IncidentType::laneRestriction: return QStringLiteral("lane_restriction");
    case IncidentType::roadClosure: return QStringLiteral("road_closure");
    case IncidentType::roadHazard: return QStringLiteral("road_hazard");
    case IncidentType::weather: return QStringLiteral("weather");
    case IncidentType::plannedEvent: return QStringLiteral("planned_event");
    case IncidentType::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

size_t qHash(IncidentType value, size_t seed) noexcept
{
    return ::qHash(rawValue(value), seed);
}

// Captions can't be derived from the stored texts: "road_closure" shows as "ROAD CLOSED" and
// "road_hazard" as just "HAZARD".
QString label(IncidentType value)
{
    switch (value) {
    case IncidentType::accident: return QStringLiteral("ACCIDENT");
    case IncidentType::congestion: return QStringLiteral("CONGESTION");
    case IncidentType::construction: return QStringLiteral("CONSTRUCTION");
    case IncidentType::disabledVehicle: return QStringLiteral("DISABLED VEHICLE");
    case IncidentType::laneRestriction: return QStringLiteral("LANE RESTRICTION");
    case IncidentType::roadClosure: return QStringLiteral("ROAD CLOSED");
    case IncidentType::roadHazard: return QStringLiteral("HAZARD");
    case IncidentType::weather: return QStringLiteral("WEATHER");
    case IncidentType::plannedEvent: return QStringLiteral("EVENT");
    // Listed although it only breaks, so the switch stays complete; it shares the general caption
    // below with values outside the enumerators.
    case IncidentType::other: break;
    }
    return QStringLiteral("INCIDENT");
}

QString icon(IncidentType value)
{
    switch (value) {
    case IncidentType::accident: return QStringLiteral("bolt.trianglebadge.exclamationmark");
    case IncidentType::congestion: return QStringLiteral("slowmo");
    case IncidentType::construction: return QStringLiteral("wrench.and.screwdriver");
    case IncidentType::disabledVehicle: return QStringLiteral("car.side");
    case IncidentType::laneRestriction: return QStringLiteral("arrow.triangle.merge");
    case IncidentType::roadClosure: return QStringLiteral("xmark.circle");
    case IncidentType::weather: return QStringLiteral("cloud.bolt.rain");
    case IncidentType::plannedEvent: return QStringLiteral("calendar");
    // Both cases leave the switch for the shared return, as does a value outside the enumerators.
    case IncidentType::roadHazard:
    case IncidentType::other: break;
    }
    // Hazards and unclassified incidents share the warning triangle.
    return QStringLiteral("exclamationmark.triangle");
}

} // namespace tolvane
