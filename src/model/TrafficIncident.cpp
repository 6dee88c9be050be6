/*
 * Turns an incident into a JSON object and back, with one set of key constants for both
 * directions. Decoding reads the fields one after another and stops at the first that fails,
 * passing that field's error on, so the caller receives either a fully read incident or a single
 * error.
 */
#include "model/TrafficIncident.h"

namespace tolvane {

namespace {
const QLatin1String kDescriptionKey("description");
const QLatin1String kSeverityKey("severity");
const QLatin1String kLocationKey("location");
const QLatin1String kTypeKey("type");
const QLatin1String kIsClosedKey("isClosed");
const QLatin1String kAffectedRoadsKey("affectedRoads");
const QLatin1String kLanesBlockedKey("lanesBlocked");
} // namespace

QJsonObject TrafficIncident::toJson() const
{
    // Severity and type go out as their rawValue() text, so reordering the enumerators does not
    // change what is written.
    return QJsonObject{
        {kDescriptionKey, description},
        {kSeverityKey, rawValue(severity)},
        {kLocationKey, location.toJson()},
        {kTypeKey, rawValue(type)},
        {kIsClosedKey, isClosed},
        {kAffectedRoadsKey, json::toArray(affectedRoads)},
        {kLanesBlockedKey, json::toArray(lanesBlocked)},
    };
}

Decoded<TrafficIncident> TrafficIncident::fromJson(const QJsonObject &object)
{
    // The member defaults do not show through in a decoded incident: each of the seven fields is
    // either overwritten below or ends the decoding. A new field needs a read here and an entry in
    // toJson().
    TrafficIncident incident;
    // Not const, unlike the enum and bool results, so that the string can be moved out; std::move
    // on a const result would copy.
    auto description = json::readString(object, kDescriptionKey);
    if (!description)
        return std::unexpected(description.error());
    incident.description = std::move(*description);
    const auto severity = json::readEnum<IncidentSeverity>(object, kSeverityKey);
    if (!severity)
        return std::unexpected(severity.error());
    incident.severity = *severity;
    // The nested object is decoded by Coordinate::fromJson, and a failure in there fails the whole
    // incident.
    const auto location = json::readRecord<Coordinate>(object, kLocationKey, &Coordinate::fromJson);
    if (!location)
        return std::unexpected(location.error());
    incident.location = *location;
    const auto type = json::readEnum<IncidentType>(object, kTypeKey);
    if (!type)
        return std::unexpected(type.error());
    incident.type = *type;
    const auto isClosed = json::readBool(object, kIsClosedKey);
    if (!isClosed)
        return std::unexpected(isClosed.error());
    incident.isClosed = *isClosed;
    auto affectedRoads = json::readStringList(object, kAffectedRoadsKey);
    if (!affectedRoads)
        return std::unexpected(affectedRoads.error());
    incident.affectedRoads = std::move(*affectedRoads);
    auto lanesBlocked = json::readStringList(object, kLanesBlockedKey);
    if (!lanesBlocked)
        return std::unexpected(lanesBlocked.error());
    incident.lanesBlocked = std::move(*lanesBlocked);
    return incident;
}

} // namespace tolvane
