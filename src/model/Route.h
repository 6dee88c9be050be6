#pragma once

#include "model/CongestionSegment.h"
#include "model/Coordinate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// One drivable route of a provider's answer. Its identity (selection, list identity) is `id`.
struct Route {
    QString id;
    QString name;
    double travelTime = 0;       // seconds, with current traffic
    double normalTravelTime = 0; // seconds, the provider's typical time without current traffic
    double distance = 0;         // metres
    QList<Coordinate> polylineCoordinates;
    QStringList advisoryNotices;
    // Entry k covers polyline points k to k + 1; absent (not empty) when the provider gives none.
    std::optional<QList<CongestionSegment>> segmentCongestion;

    // Equality looks at what the user sees change: name, travelTime, distance, advisoryNotices
    // and segmentCongestion. The id, the normal time and the line take no part.
    friend bool operator==(const Route &a, const Route &b);

    // The identifier every provider gives a route: name, "-", whole metres (truncated toward zero),
    // "-", number of line points. Routes agreeing in all three share an identifier.
    static QString makeId(const QString &name, double distance, qsizetype pointCount);

    // A route whose id is made from its own name, distance and line by makeId.
    static Route make(QString name, double travelTime, double normalTravelTime, double distance,
                      QList<Coordinate> polylineCoordinates, QStringList advisoryNotices = {},
                      std::optional<QList<CongestionSegment>> segmentCongestion = std::nullopt);
};

} // namespace tolvane
