/*
 * Does the geometry of the map: between coordinates and the unit-square world, and between that
 * world and view points. Each viewport operation works on a copy and returns it, so callers chain
 * or compare viewports without side effects. Fitting picks the zoom first and then the centre,
 * because the distance a point of padding covers in the world depends on the scale. The fit around
 * obstacles repeats the plain fit with growing margins.
 */
#include "ui/maps/MapViewport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane {

namespace WebMercator {

QPointF project(const Coordinate &coordinate)
{
    // Without the clamp a pole would give a sine of 1 or -1, and the logarithm below would divide
    // by zero or take the log of zero.
    const double latitude = std::clamp(coordinate.latitude, -kMaxLatitude, kMaxLatitude);
    const double x = (coordinate.longitude + 180.0) / 360.0;
    const double sine = std::sin(latitude * std::numbers::pi / 180.0);
    // At the equator the sine is 0, the logarithm of 1 is 0 and y is 0.5, the middle of the world.
    // Northern latitudes give a positive logarithm and so a smaller y.
    const double y = 0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi);
    return {x, y};
}

Coordinate unproject(const QPointF &world)
{
    // Inverts project() for latitudes inside its clamp; one beyond comes back as the limit.
    const double longitude = world.x() * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * world.y());
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {latitude, longitude};
}

std::optional<QRectF> bounds(const QList<Coordinate> &points)
{
    if (points.isEmpty())
        return std::nullopt;
    // Starting from the first point, not from zero, keeps the origin out of the rectangle.
    QPointF low = project(points.first());
    QPointF high = low;
    for (const Coordinate &point : points) {
        const QPointF world = project(point);
        low = {std::min(low.x(), world.x()), std::min(low.y(), world.y())};
        high = {std::max(high.x(), world.x()), std::max(high.y(), world.y())};
    }
    return QRectF(low, high);
}

double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

} // namespace WebMercator

QPointF MapViewport::toView(const QPointF &world) const
{
    const double s = scale();
    // At zoom 2 the scale is 1024, so with the centre at x 0.5 and a view 400 wide, world x 0.6
    // lands at 0.1 * 1024 + 200 = 302.4.
    return {(world.x() - center.x()) * s + size.width() / 2,
            (world.y() - center.y()) * s + size.height() / 2};
}

QPointF MapViewport::toWorld(const QPointF &view) const
{
    const double s = scale();
    return {center.x() + (view.x() - size.width() / 2) / s, center.y() + (view.y() - size.height() / 2) / s};
}

namespace {

// The zoom at which `world` just fits the view less `padding`, before the limits.
double fittingZoom(const QRectF &world, const QSizeF &size, const QMarginsF &padding, double pointZoom)
{
    if (world.width() <= 0 && world.height() <= 0)
        return pointZoom;
    // Padding wider than the view would make this zero or negative; at least one point keeps the
    // logarithm below finite.
    const double width = std::max(1.0, size.width() - padding.left() - padding.right());
    const double height = std::max(1.0, size.height() - padding.top() - padding.bottom());
    // A side of no extent sets no limit, so a straight north-south line is fitted by its height
    // alone. With 512 points free, a width of 0.25 allows a scale factor of 512 / 64 = 8, which is
    // zoom 3.
    const double fitX = world.width() > 0 ? width / (world.width() * WebMercator::kTileSize) : INFINITY;
    const double fitY = world.height() > 0 ? height / (world.height() * WebMercator::kTileSize) : INFINITY;
    return std::log2(std::min(fitX, fitY));
}

} // namespace

MapViewport MapViewport::fitted(const QRectF &world, const QMarginsF &padding, double pointZoom) const
{
    MapViewport result = *this;
    result.zoom = std::clamp(fittingZoom(world, size, padding, pointZoom), kMinZoom, kMaxZoom);
    // The rectangle's centre goes to the centre of the padded area.
    const double s = result.scale();
    const QPointF paddedCenter((padding.left() + size.width() - padding.right()) / 2,
                               (padding.top() + size.height() - padding.bottom()) / 2);
    // With a left padding of 100 in a view 400 wide, the padded centre is at 250, 50 right of the
    // middle. The map centre therefore moves 50 points west of the rectangle's centre, which puts
    // the rectangle at 250.
    const QPointF shift = paddedCenter - QPointF(size.width() / 2, size.height() / 2);
    result.center = world.center() - shift / s;
    return result;
}

MapViewport MapViewport::fitted(const QRectF &world, const QMarginsF &padding, const QList<QRectF> &obstacles,
                                double clearance, double pointZoom) const
{
    QMarginsF margins = padding;
    MapViewport result = fitted(world, margins, pointZoom);
    // Each pass moves one side past one obstacle; the padded area only shrinks, so an obstacle once
    // cleared stays clear.
    for (qsizetype pass = 0; pass < obstacles.size(); ++pass) {
        // Also a route with no width or height (QRectF::intersects ignores those).
        const QRectF shown(result.toView(world.topLeft()), result.toView(world.bottomRight()));
        const auto covering = std::find_if(obstacles.begin(), obstacles.end(), [&](const QRectF &obstacle) {
            const QRectF blocked = obstacle.adjusted(-clearance, -clearance, clearance, clearance);
            return !obstacle.isEmpty() && shown.right() >= blocked.left() &&
                   shown.left() <= blocked.right() && shown.bottom() >= blocked.top() &&
                   shown.top() <= blocked.bottom();
        });
        if (covering == obstacles.end())
            break;
        const QRectF blocked = covering->adjusted(-clearance, -clearance, clearance, clearance);
        // Four candidates, each moving a single side past the obstacle. The maximum keeps a margin
        // from shrinking below what the padding or an earlier pass asked for.
        QMarginsF left = margins, top = margins, right = margins, bottom = margins;
        left.setLeft(std::max(margins.left(), blocked.right()));
        top.setTop(std::max(margins.top(), blocked.bottom()));
        right.setRight(std::max(margins.right(), size.width() - blocked.left()));
        bottom.setBottom(std::max(margins.bottom(), size.height() - blocked.top()));
        const auto area = [this](const QMarginsF &candidate) {
            return std::max(0.0, size.width() - candidate.left() - candidate.right()) *
                   std::max(0.0, size.height() - candidate.top() - candidate.bottom());
        };
        QMarginsF best = left;
        // Compares zooms before the limits are applied, so two candidates that would both end at
        // kMaxZoom can still be told apart.
        double bestZoom = fittingZoom(world, size, left, pointZoom);
        for (const QMarginsF &candidate : {top, right, bottom}) {
            const double zoom = fittingZoom(world, size, candidate, pointZoom);
            // Equal zooms (a single point) take the larger free area.
            if (zoom > bestZoom || (zoom == bestZoom && area(candidate) > area(best))) {
                best = candidate;
                bestZoom = zoom;
            }
        }
        margins = best;
        result = fitted(world, margins, pointZoom);
    }
    return result;
}

MapViewport MapViewport::zoomedAround(double delta, const QPointF &anchor) const
{
    MapViewport result = *this;
    // Must be taken before the zoom changes, since toWorld() depends on the old scale.
    const QPointF world = toWorld(anchor);
    result.zoom = std::clamp(zoom + delta, kMinZoom, kMaxZoom);
    const double s = result.scale();
    result.center = world - (anchor - QPointF(size.width() / 2, size.height() / 2)) / s;
    // A pan by nothing, for its clamp on the centre. Near the world's edge that clamp wins over
    // keeping the anchor in place.
    return result.panned({});
}

MapViewport MapViewport::panned(const QPointF &offset) const
{
    MapViewport result = *this;
    const double s = scale();
    // The offset is subtracted because the map follows the drag: moving its content right brings
    // the centre west. At zoom 2, 100 points are 100 / 1024, about 0.098 of the world.
    result.center = {std::clamp(center.x() - offset.x() / s, 0.0, 1.0),
                     std::clamp(center.y() - offset.y() / s, 0.0, 1.0)};
    return result;
}

} // namespace tolvane
