/*
 * Decides what a route map has to redraw and turns routes, incidents and commute ends into styled
 * lines, markers and view fits. RouteMapController::update hashes the content with routeSignature
 * and stops there when nothing changed and no recenter is due. Otherwise it gathers alternates,
 * the primary route's pieces, incidents, pins and fits into a RouteMapRebuild. The free functions
 * give those pieces their width, colour and priority without touching the controller. The
 * controller's state (last signature, ends, recenter id and fit flags) carries over between calls,
 * so the order of steps inside update matters.
 */
#include "ui/maps/RouteMapController.h"

#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"
#include "ui/parts/RouteMood.h"
#include "ui/maps/MapViewport.h"

#include <QHashFunctions>

#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

// Feeds values into one byte stream, each text preceded by its length so that neighbouring texts
// cannot trade characters unnoticed.
class SignatureHasher {
public:
    // Takes the raw bytes of the number, so even the smallest change of a coordinate changes the
    // stream. 0.0 and -0.0 count as different, which merely leads to an extra rebuild.
    void add(double value) { append(&value, sizeof value); }
    void add(qint64 value) { append(&value, sizeof value); }
    void add(bool value) { add(qint64(value ? 1 : 0)); }
    void add(const QString &text)
    {
        // "ab" then "c" goes in as 2ab1c, while "a" then "bc" goes in as 1a2bc.
        add(qint64(text.size()));
        append(text.constData(), size_t(text.size()) * sizeof(QChar));
    }
    // The fixed seed keeps the result the same for equal bytes, which comparing it with a stored
    // signature depends on.
    quint64 result() const { return quint64(qHashBits(m_bytes.constData(), size_t(m_bytes.size()), 0)); }

private:
    void append(const void *data, size_t size)
    {
        m_bytes.append(static_cast<const char *>(data), qsizetype(size));
    }
    QByteArray m_bytes;
};

const QString kSeparator = QStringLiteral(" \u00b7 ");

namespace look {
constexpr double primaryWidthInteractive = 5;
constexpr double primaryWidthPreview = 4;
constexpr double alternateWidthInteractive = 4;
constexpr double alternateWidthPreview = 3;
constexpr double alternateDashOn = 6;
constexpr double alternateDashOff = 4;
constexpr double pinSize = 14;
constexpr double primaryCasing = 1.5;
constexpr double alternateCasing = 1;
} // namespace look

// The world rectangle the map shows before any route: the two ends, or the default view.
QRectF endsRegion(const RouteMapContent &content)
{
    if (!content.endsKnown)
        return RouteMapController::kDefaultWorld;
    const Coordinate middle{(content.originCoordinate.latitude + content.destinationCoordinate.latitude) / 2,
                            (content.originCoordinate.longitude + content.destinationCoordinate.longitude) / 2};
    // Half of 0.02 is 0.01, so two ends both at latitude 50 give a box from 49.99 to 50.01 instead
    // of a single point. Ends further apart than the span reach past these corners and set the
    // bounds themselves. The dereference relies on bounds giving a rectangle for these four
    // points.
    const double half = RouteMapController::kEndsMinimumSpan / 2;
    return *WebMercator::bounds({content.originCoordinate, content.destinationCoordinate,
                                 {middle.latitude - half, middle.longitude - half},
                                 {middle.latitude + half, middle.longitude + half}});
}

// Compares each axis on its own: a move of 0.0008 in both latitude and longitude stays within a
// limit of 0.001, although its diagonal is about 0.0011.
bool movedMoreThan(const Coordinate &before, const Coordinate &after, double degrees)
{
    return std::abs(before.latitude - after.latitude) > degrees ||
           std::abs(before.longitude - after.longitude) > degrees;
}

} // namespace

int RouteMapContent::primaryRouteIndex() const
{
    if (!selectedRouteID)
        return 0;
    for (qsizetype i = 0; i < routes.size(); ++i) {
        if (routes[i].id == *selectedRouteID)
            return int(i);
    }
    // A selected id that is not in the list falls back to the first route. An empty list gives 0
    // as well, so callers must check for routes before indexing with the result.
    return 0;
}

quint64 RouteMapContent::routeSignature() const
{
    SignatureHasher hasher;
    hasher.add(originCoordinate.latitude);
    hasher.add(originCoordinate.longitude);
    hasher.add(destinationCoordinate.latitude);
    hasher.add(destinationCoordinate.longitude);
    // The index goes in, not the id: choosing the first route when none was selected draws the
    // same map and needs no rebuild.
    hasher.add(qint64(primaryRouteIndex()));
    hasher.add(rawValue(primaryMood));
    hasher.add(endsKnown);
    // The count goes in before the items, so that items cannot pass from one list to the next
    // without changing the bytes.
    hasher.add(qint64(incidents.size()));
    for (const TrafficIncident &incident : incidents) {
        hasher.add(incident.location.latitude);
        hasher.add(incident.location.longitude);
        hasher.add(rawValue(incident.severity));
        hasher.add(incident.description);
        // The marker's symbol and title follow the type and the closure.
        hasher.add(rawValue(incident.type));
        hasher.add(incident.isClosed);
    }
    hasher.add(qint64(routes.size()));
    for (const Route &route : routes) {
        hasher.add(route.name);
        hasher.add(qint64(route.polylineCoordinates.size()));
        // The line itself: a route can change its shape and keep its name and point count.
        for (const Coordinate &point : route.polylineCoordinates) {
            hasher.add(point.latitude);
            hasher.add(point.longitude);
        }
        if (route.segmentCongestion) {
            hasher.add(qint64(route.segmentCongestion->size()));
            for (const CongestionSegment &segment : *route.segmentCongestion) {
                hasher.add(rawValue(segment.level));
                // The flag marks a segment without a number, which would otherwise leave no trace
                // in the stream.
                hasher.add(segment.numeric.has_value());
                if (segment.numeric)
                    hasher.add(qint64(*segment.numeric));
            }
        } else {
            // Missing congestion data hashes like an empty list, because update draws both as one
            // line in primaryMood.
            hasher.add(qint64(0));
        }
    }
    return hasher.result();
}

QString IncidentAnnotation::title() const
{
    QString text = label(incident.type);
    if (incident.isClosed)
        text += kSeparator + QStringLiteral("CLOSED");
    return text;
}

QString IncidentAnnotation::subtitle() const
{
    // Gives, for example, "Crash · A1, A2 · 2 lane(s) blocked". Empty roads or lanes drop out
    // together with their separator.
    QStringList parts{incident.description};
    if (!incident.affectedRoads.isEmpty())
        parts.append(incident.affectedRoads.join(QStringLiteral(", ")));
    if (!incident.lanesBlocked.isEmpty())
        parts.append(QString::number(incident.lanesBlocked.size()) + QStringLiteral(" lane(s) blocked"));
    return parts.join(kSeparator);
}

QList<TaggedPolyline> congestionPieces(const QList<Coordinate> &points,
                                       const QList<CongestionSegment> &segments)
{
    QList<TaggedPolyline> pieces;
    if (segments.size() <= 1 || points.size() <= 1)
        return pieces;
    // Segment k spans points k and k + 1; segments without both points are not drawn.
    const qsizetype n = std::min(points.size() - 1, segments.size());
    qsizetype start = 0;
    // Points 0 to 4 with segment moods A, A, B, B give n = 4. The first run ends at 2, so mid(0,
    // 3) takes points 0, 1 and 2; the second takes 2, 3 and 4. Both hold point 2, so the line has
    // no gap where the colour changes.
    while (start < n) {
        const TrafficMood mood = congestionMood(segments[start]);
        qsizetype end = start + 1;
        while (end < n && congestionMood(segments[end]) == mood)
            ++end;
        pieces.append(TaggedPolyline{points.mid(start, end - start + 1), true, mood});
        start = end;
    }
    return pieces;
}

MapOverlay overlayStyle(const TaggedPolyline &polyline, bool isInteractive)
{
    MapOverlay overlay;
    overlay.points = polyline.points;
    overlay.casing = Palette::routeCasing();
    if (polyline.isPrimary) {
        overlay.color = routeColor(polyline.mood);
        overlay.width = isInteractive ? look::primaryWidthInteractive : look::primaryWidthPreview;
        overlay.casingWidth = look::primaryCasing;
        // Set for primary pieces alone; alternates keep the overlay's default, which lets the
        // chosen route lie on top where lines cross.
        overlay.stack = 1;
    } else {
        overlay.color = Palette::alternateRoute();
        overlay.width = isInteractive ? look::alternateWidthInteractive : look::alternateWidthPreview;
        overlay.casingWidth = look::alternateCasing;
        overlay.dashPattern = {look::alternateDashOn, look::alternateDashOff};
    }
    return overlay;
}

QColor incidentTint(IncidentSeverity severity)
{
    switch (severity) {
    case IncidentSeverity::minor:
        // Goes to the shared return below, which also covers a value outside the enum. With no
        // default label, the compiler can warn here when a severity is added.
        break;
    case IncidentSeverity::major:
        return Palette::majorIncidentColor();
    case IncidentSeverity::severe:
        return Design::severeIncidentColor();
    }
    return Design::incidentColor();
}

int incidentDisplayPriority(IncidentSeverity severity)
{
    // Severe markers never give way when markers collide.
    return severity == IncidentSeverity::severe ? MapAnnotation::kRequired : MapAnnotation::kDefaultHigh;
}

MapAnnotation incidentMarker(const IncidentAnnotation &annotation, bool isInteractive)
{
    MapAnnotation marker;
    marker.style = MapAnnotation::Style::balloon;
    marker.coordinate = annotation.coordinate();
    marker.fill = AdaptiveColor::fixed(incidentTint(annotation.incident.severity));
    marker.symbol = icon(annotation.incident.type);
    marker.accessibleDescription = label(annotation.incident.type);
    marker.title = annotation.title();
    marker.subtitle = annotation.subtitle();
    marker.canShowCallout = isInteractive;
    marker.displayPriority = incidentDisplayPriority(annotation.incident.severity);
    return marker;
}

MapAnnotation routePin(const RouteAnnotation &annotation)
{
    MapAnnotation pin;
    pin.style = MapAnnotation::Style::circle;
    pin.coordinate = annotation.coordinate;
    pin.size = look::pinSize;
    pin.fill = annotation.annotationType == RouteAnnotationType::origin ? Palette::green() : Palette::red();
    pin.border = AdaptiveColor::fixed(Palette::white());
    // The same priority as a severe incident, so the ends do not give way to lesser markers.
    pin.displayPriority = MapAnnotation::kRequired;
    return pin;
}

std::optional<RouteMapRebuild> RouteMapController::update(const RouteMapContent &content)
{
    // Padding follows the content's flag, while the choice to fit again further down follows
    // m_isInteractive, fixed at construction.
    const double padding = content.isInteractive ? kInteractivePadding : kPreviewPadding;
    const quint64 signature = content.routeSignature();
    // A trigger is due while it differs from the last one carried out; an absent trigger is never
    // due.
    const bool recenterDue = content.recenterTrigger && content.recenterTrigger != m_lastRecenterTrigger;
    // No signature is stored before the first call, so that call always yields a rebuild. A due
    // recenter gets through even when the content is unchanged.
    if (m_lastRouteSignature == signature && !recenterDue)
        return std::nullopt;

    m_lastRouteSignature = signature;
    // Keys are positions in content.routes, so without clearing, a shorter list would leave lines
    // of the previous result behind.
    m_convertedCoordsCache.clear();
    for (qsizetype i = 0; i < content.routes.size(); ++i)
        m_convertedCoordsCache.insert(int(i), content.routes[i].polylineCoordinates);

    RouteMapRebuild rebuild;
    // The ends are compared with those of the previous rebuild, not of the last fit, so several
    // small steps do not add up. A latitude going from 52.5000 to 52.5004 keeps the view; going to
    // 52.5020 clears both flags, and the map is fitted again with or without routes.
    if (m_lastOrigin && m_lastDestination &&
        (movedMoreThan(*m_lastOrigin, content.originCoordinate, kMovedEndDegrees) ||
         movedMoreThan(*m_lastDestination, content.destinationCoordinate, kMovedEndDegrees))) {
        m_hasSetInitialRegion = false;
        m_shownEnds.reset();
    }
    m_lastOrigin = content.originCoordinate;
    m_lastDestination = content.destinationCoordinate;

    // No lines, no pins; a recenter waits for a rebuild with routes. The base map shows where the
    // commute is (or a view of the world while its ends are unknown), once; the first route is
    // still fitted when it comes.
    if (content.routes.isEmpty()) {
        // An unset m_shownEnds differs from both true and false, so the first pass fits. It keeps
        // its value while routes are shown, so losing them again with unmoved ends makes no new
        // fit.
        if (m_shownEnds != content.endsKnown) {
            rebuild.fits.append(RouteMapFit{endsRegion(content), padding, false});
            m_shownEnds = content.endsKnown;
        }
        return rebuild;
    }

    // The list is not empty from here on, so this index is valid.
    const int primary = content.primaryRouteIndex();
    for (qsizetype i = 0; i < content.routes.size(); ++i) {
        // The mood is only a filler, since overlayStyle ignores it for alternates.
        if (i != primary)
            rebuild.overlays.append(
                TaggedPolyline{m_convertedCoordsCache.value(int(i)), false, TrafficMood::unknown});
    }

    const QList<Coordinate> points = m_convertedCoordsCache.value(primary);
    const std::optional<QList<CongestionSegment>> &segments = content.routes[primary].segmentCongestion;
    // A single segment is not enough to split the line, so such a route is drawn whole in
    // primaryMood, like one without data.
    if (segments && segments->size() > 1 && !points.isEmpty())
        rebuild.overlays.append(congestionPieces(points, *segments));
    else if (!points.isEmpty())
        rebuild.overlays.append(TaggedPolyline{points, true, content.primaryMood});
    const std::optional<QRectF> primaryBounds = WebMercator::bounds(points);
    // A preview is fitted on each rebuild that has bounds, an interactive map only while its flag
    // is clear. Without bounds the flag stays as it was, so a later rebuild can still make the
    // first fit.
    if (primaryBounds && !(m_isInteractive && m_hasSetInitialRegion)) {
        rebuild.fits.append(RouteMapFit{*primaryBounds, padding, false});
        m_hasSetInitialRegion = true;
    }

    for (const TrafficIncident &incident : content.incidents)
        rebuild.incidents.append(IncidentAnnotation{incident});
    rebuild.pins = {RouteAnnotation{content.originCoordinate, RouteAnnotationType::origin},
                    RouteAnnotation{content.destinationCoordinate, RouteAnnotationType::destination}};

    if (recenterDue) {
        // Stored only here, past the return for empty routes, so a recenter asked for without
        // routes stays due until some arrive.
        m_lastRecenterTrigger = content.recenterTrigger;
        // If there are no bounds now, the cleared flag lets the next rebuild with a line fit it,
        // without animation.
        m_hasSetInitialRegion = false;
        if (primaryBounds) {
            rebuild.fits.append(RouteMapFit{*primaryBounds, padding, true});
            m_hasSetInitialRegion = true;
        }
    }
    return rebuild;
}

} // namespace tolvane
