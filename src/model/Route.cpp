#include "model/Route.h"

#include <cmath>

namespace tolvane {

bool operator==(const Route &a, const Route &b)
{
    return a.name == b.name && a.travelTime == b.travelTime && a.distance == b.distance
        && a.advisoryNotices == b.advisoryNotices && a.segmentCongestion == b.segmentCongestion;
}

QString Route::makeId(const QString &name, double distance, qsizetype pointCount)
{
    // Formatted from the truncated double rather than cast to an integer type, so a distance
    // beyond the integer range (or not a number) still gives a text instead of undefined behaviour;
    // adding 0.0 turns a negative zero ("-0.4" metres) into "0".
    const QString metres = std::isfinite(distance) ? QString::number(std::trunc(distance) + 0.0, 'f', 0)
                                                   : QString::number(distance);
    return name + u'-' + metres + u'-' + QString::number(pointCount);
}

Route Route::make(QString name, double travelTime, double normalTravelTime, double distance,
                  QList<Coordinate> polylineCoordinates, QStringList advisoryNotices,
                  std::optional<QList<CongestionSegment>> segmentCongestion)
{
    QString id = makeId(name, distance, polylineCoordinates.size());
    return Route{std::move(id),
                 std::move(name),
                 travelTime,
                 normalTravelTime,
                 distance,
                 std::move(polylineCoordinates),
                 std::move(advisoryNotices),
                 std::move(segmentCongestion)};
}

} // namespace tolvane
