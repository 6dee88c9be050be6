#pragma once

#include "model/JsonFields.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The records a directions route answer is read into. Only these keys are read; a required key
// that is missing or null, or any value of the wrong JSON type, fails the whole body.

// Per-segment data of a leg.
struct MapboxAnnotation {
    std::optional<QStringList> congestion; // "congestion"
    std::optional<QList<std::optional<qint64>>>
        congestionNumeric; // "congestion_numeric", null entries allowed
};

// One incident reported on a leg.
struct MapboxIncident {
    std::optional<QString> description;           // "description"
    std::optional<QString> longDescription;       // "long_description"
    std::optional<QString> impact;                // "impact"
    std::optional<QString> type;                  // "type"
    std::optional<bool> closed;                   // "closed"
    std::optional<QStringList> affectedRoadNames; // "affected_road_names"
    std::optional<QStringList> lanesBlocked;      // "lanes_blocked"
    std::optional<qint64> geometryIndexStart;     // "geometry_index_start", into the decoded line
    std::optional<qint64> geometryIndexEnd;       // "geometry_index_end"
};

// One leg of a route, between two waypoints.
struct MapboxLeg {
    std::optional<QString> summary; // "summary": the leg's main roads, separated by ", "
    std::optional<MapboxAnnotation> annotation;
    std::optional<QList<MapboxIncident>> incidents;
};

struct MapboxRoute {
    double duration = 0;                   // seconds with current traffic
    std::optional<double> durationTypical; // "duration_typical": seconds under typical traffic
    double distance = 0;                   // metres
    QString geometry;                      // encoded polyline, six decimal places
    QList<MapboxLeg> legs;
};

// The whole answer of a driving-with-traffic route request.
struct MapboxDirectionsResponse {
    QString code;
    std::optional<QList<MapboxRoute>> routes;

    // Reads one JSON object; there is no partial reading.
    static Decoded<MapboxDirectionsResponse> decode(const QByteArray &body);
};

// The answer of a free-flow (driving without traffic) request: only the durations are read.
struct MapboxFreeFlowResponse {
    struct Entry {
        double duration = 0;
    };
    QString code;
    std::optional<QList<Entry>> routes;

    static Decoded<MapboxFreeFlowResponse> decode(const QByteArray &body);
};

} // namespace tolvane
