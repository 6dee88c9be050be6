#pragma once

#include "model/Coordinate.h"

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tolvane {

// Web Mercator as the slippy-map tile servers use it: the world is the unit square, x growing east
// from longitude -180, y growing south from the northern edge at about 85.05 degrees.
namespace WebMercator {

inline constexpr double kTileSize = 256;
inline constexpr double kMaxLatitude = 85.0511287798066;

QPointF project(const Coordinate &coordinate);
Coordinate unproject(const QPointF &world);

// The smallest world rectangle holding every point; none for an empty list. A single point gives
// a rectangle of no size.
std::optional<QRectF> bounds(const QList<Coordinate> &points);

// Layout points across the whole world at `zoom`.
double worldSize(double zoom);

} // namespace WebMercator

// What a map shows: the world point at the centre of a view of `size` layout points and a
// fractional zoom level (level z spans 256 x 2^z points). Pure arithmetic, no widget.
struct MapViewport {
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 19;

    QPointF center{0.5, 0.5};
    double zoom = 2;
    QSizeF size;

    double scale() const { return WebMercator::worldSize(zoom); }
    // World point to view point (origin top left) and back.
    QPointF toView(const QPointF &world) const;
    QPointF toWorld(const QPointF &view) const;
    QPointF toView(const Coordinate &coordinate) const { return toView(WebMercator::project(coordinate)); }

    // The viewport that shows `world` as large as fits inside the view less `padding`, centred in
    // the padded area; a rectangle of no size is shown at `pointZoom`. Zoom stays within the limits.
    MapViewport fitted(const QRectF &world, const QMarginsF &padding, double pointZoom = 16) const;
    // As above, and clear of each of `obstacles` (view rectangles: panels floating over the map) by
    // `clearance`: where the fit would run under one, a side of the padded area moves past it,
    // whichever side leaves the rectangle shown largest. Empty obstacles are ignored.
    MapViewport fitted(const QRectF &world, const QMarginsF &padding, const QList<QRectF> &obstacles,
                       double clearance, double pointZoom = 16) const;
    // Zoomed by `delta` levels keeping the world point under `anchor` (view point) in place.
    MapViewport zoomedAround(double delta, const QPointF &anchor) const;
    // Moved by `offset` view points; the centre stays within the world.
    MapViewport panned(const QPointF &offset) const;

    friend bool operator==(const MapViewport &, const MapViewport &) = default;
};

} // namespace tolvane
