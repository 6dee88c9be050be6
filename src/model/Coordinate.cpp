/*
 * Converts a coordinate to and from a JSON object with two numbers. Both are required when
 * reading.
 */
#include "model/Coordinate.h"

namespace tolvane {

namespace {
const QLatin1String kLatitudeKey("latitude");
const QLatin1String kLongitudeKey("longitude");
} // namespace

QJsonObject Coordinate::toJson() const
{
    return QJsonObject{{kLatitudeKey, latitude}, {kLongitudeKey, longitude}};
}

Decoded<Coordinate> Coordinate::fromJson(const QJsonObject &object)
{
    const Decoded<double> latitude = json::readDouble(object, kLatitudeKey);
    if (!latitude)
        return std::unexpected(latitude.error());
    // Reached only with a readable latitude, so if both fields are bad the error is the one for
    // latitude.
    const Decoded<double> longitude = json::readDouble(object, kLongitudeKey);
    if (!longitude)
        return std::unexpected(longitude.error());
    return Coordinate{*latitude, *longitude};
}

} // namespace tolvane
