#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

// The links that hand the commute to an outside maps application: the "maps" scheme link of
// Apple Maps (the two ends only) and the Google Maps directions web link, which also carries three
// points along the route so the directions there follow roughly the same roads. Pure functions.
namespace MapsURLBuilder {

// The Google Maps web host, fixed at build time.
inline constexpr const char *googleMapsHost = "www.google.com";

// "%.6f,%.6f": latitude and longitude with six decimals, whatever the locale.
QString coordinateText(const Coordinate &coordinate);

// maps:?saddr=<origin>&daddr=<destination>&dirflg=d
std::optional<QUrl> appleMapsURL(const Coordinate &origin, const Coordinate &destination);

// https://<host>/maps/dir/?api=1&origin=..&destination=..&travelmode=driving[&waypoints=a%7Cb%7Cc]
std::optional<QUrl> googleMapsURL(const Route &route, const Coordinate &origin,
                                  const Coordinate &destination);

// `count` points picked by index along `from`: the point at n*k/(count+1) for k = 1..count;
// none when the line has fewer than five points.
QList<Coordinate> strategicWaypoints(const QList<Coordinate> &from, int count);

} // namespace MapsURLBuilder
} // namespace tolvane
