#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"
#include "model/TrafficIncident.h"
#include "model/TrafficMood.h"
#include "ui/maps/MapCanvas.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tolvane {

// What the route map draws: every route of the current result (the chosen one on top), the two
// ends of the commute, the incidents, and whether the map is the interactive one.
struct RouteMapContent {
    QList<Route> routes; // in the provider's order
    std::optional<QString> selectedRouteID;
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
    QList<TrafficIncident> incidents;
    bool isInteractive = false;
    std::optional<QUuid> recenterTrigger; // a new value fits the primary route again, animated
    // The mood the primary route's card shows: its line takes that colour where the route has no
    // congestion data.
    TrafficMood primaryMood = TrafficMood::unknown;
    // The two ends are places the user set (not stand-ins): without routes the map shows them.
    bool endsKnown = false;

    // The first route whose id is the selected one; 0 when none is selected, none matches or the
    // list is empty.
    int primaryRouteIndex() const;
    // Changes whenever anything drawn changes: the two ends, the primary index and mood, each
    // incident's place, severity, description, type and closure, and each route's name, line and
    // congestion.
    // Times, distances, notices, roads, lanes and the interactive flag take no part.
    quint64 routeSignature() const;
};

// One drawn piece of a route's line; a primary piece is drawn in the colour of its mood (its
// congestion's, or the route's own where it has no congestion data).
struct TaggedPolyline {
    QList<Coordinate> points;
    bool isPrimary = true;
    TrafficMood mood = TrafficMood::unknown;

    friend bool operator==(const TaggedPolyline &, const TaggedPolyline &) = default;
};

enum class RouteAnnotationType { origin, destination };

// A pin at one end of the commute; it has no callout.
struct RouteAnnotation {
    Coordinate coordinate;
    RouteAnnotationType annotationType = RouteAnnotationType::origin;

    friend bool operator==(const RouteAnnotation &, const RouteAnnotation &) = default;
};

// An incident's marker.
struct IncidentAnnotation {
    TrafficIncident incident;

    Coordinate coordinate() const { return incident.location; }
    // The type's caption, with " · CLOSED" when the road is closed.
    QString title() const;
    // Description, affected roads and the number of blocked lanes, joined with " · ".
    QString subtitle() const;

    friend bool operator==(const IncidentAnnotation &, const IncidentAnnotation &) = default;
};

// A fit of the visible region to a world rectangle with the same padding on all four sides.
struct RouteMapFit {
    QRectF world;
    double padding = 0;
    bool animated = false;

    friend bool operator==(const RouteMapFit &, const RouteMapFit &) = default;
};

// Everything one rebuild puts on the map, after removing what was there.
struct RouteMapRebuild {
    QList<TaggedPolyline> overlays; // alternates first, then the primary route's pieces
    QList<IncidentAnnotation> incidents;
    QList<RouteAnnotation> pins;
    QList<RouteMapFit> fits; // in the order they are made
};

// The primary route's pieces: runs of equal congestion mood over shared boundary points, only where
// there are both points and segments; none when the route has one point or fewer than two segments.
QList<TaggedPolyline> congestionPieces(const QList<Coordinate> &points,
                                       const QList<CongestionSegment> &segments);

// How a line and the markers look, by what they are and whether the map is interactive. Every line
// lies on a casing that sets it off from the base map.
MapOverlay overlayStyle(const TaggedPolyline &polyline, bool isInteractive);
QColor incidentTint(IncidentSeverity severity);
int incidentDisplayPriority(IncidentSeverity severity);
MapAnnotation incidentMarker(const IncidentAnnotation &annotation, bool isInteractive);
MapAnnotation routePin(const RouteAnnotation &annotation);

// Remembers what the route map last drew, so that the frequent updates of the surrounding views
// cost one signature unless the content changed or a recenter was asked for; between rebuilds the
// user's own panning and zooming of the interactive map are left alone.
class RouteMapController {
public:
    static constexpr double kInteractivePadding = 40;
    static constexpr double kPreviewPadding = 24;
    // Moving either end by more than this many degrees fits the interactive map again.
    static constexpr double kMovedEndDegrees = 0.001;
    // Before any route: the two ends no closer than this (degrees of latitude and longitude), and
    // without them a view of the inhabited world.
    static constexpr double kEndsMinimumSpan = 0.02;
    static inline const QRectF kDefaultWorld{0, 0.25, 1, 0.45};

    explicit RouteMapController(bool isInteractive) : m_isInteractive(isInteractive) {}

    // The rebuild to apply, or none when the map stays as it is.
    std::optional<RouteMapRebuild> update(const RouteMapContent &content);

    bool isInteractive() const { return m_isInteractive; }
    bool hasSetInitialRegion() const { return m_hasSetInitialRegion; }
    const std::optional<QUuid> &lastRecenterTrigger() const { return m_lastRecenterTrigger; }
    const std::optional<quint64> &lastRouteSignature() const { return m_lastRouteSignature; }

private:
    bool m_isInteractive;
    bool m_hasSetInitialRegion = false;
    std::optional<QUuid> m_lastRecenterTrigger;
    std::optional<Coordinate> m_lastOrigin;
    std::optional<Coordinate> m_lastDestination;
    std::optional<quint64> m_lastRouteSignature;
    // What the map shows while there is no route: the two ends (true) or the default view (false).
    std::optional<bool> m_shownEnds;
    QHash<int, QList<Coordinate>> m_convertedCoordsCache;
};

} // namespace tolvane
