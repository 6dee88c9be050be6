#pragma once

#include "model/Coordinate.h"
#include "model/IncidentSeverity.h"
#include "model/IncidentType.h"
#include "model/JsonFields.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tolvane {

// One incident reported along a route.
struct TrafficIncident {
    QString description;
    IncidentSeverity severity = IncidentSeverity::minor;
    Coordinate location;
    IncidentType type = IncidentType::other;
    bool isClosed = false;            // the road is closed there
    QStringList affectedRoads;
    QStringList lanesBlocked;         // as the service names the lanes

    friend bool operator==(const TrafficIncident &, const TrafficIncident &) = default;

    QJsonObject toJson() const;
    static Decoded<TrafficIncident> fromJson(const QJsonObject &object);
};

} // namespace tolvane
