/*
 * Shows route content on a MapCanvas that fills the widget. setContent asks the controller whether
 * anything has to change, and apply styles the resulting rebuild and hands it to the canvas. Tiles
 * are given at construction, either as a fixed source or through a BaseMap whose changes are
 * followed.
 */
#include "ui/maps/RouteMapView.h"

#include "platform/net/TileCache.h"
#include "ui/maps/BaseMap.h"
#include "ui/maps/MapCanvas.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane {

RouteMapView::RouteMapView(bool isInteractive, BaseMap *given, QWidget *parent)
    : RouteMapView(isInteractive, std::nullopt, nullptr, parent)
{
    if (!given)
        return;
    // Turns null when the BaseMap is destroyed, and a later call then leaves the canvas's tiles
    // alone.
    const QPointer<BaseMap> baseMap = given;
    const auto apply = [this, baseMap] {
        if (baseMap)
            m_canvas->setTileSource(baseMap->source(), baseMap->cache());
    };
    // Sets the current source at once instead of waiting for the first changed signal.
    apply();
    connect(baseMap, &BaseMap::changed, this, apply);
}

RouteMapView::RouteMapView(bool isInteractive, std::optional<TileSource> tiles, TileCache *cache,
                           QWidget *parent)
    : QWidget(parent), m_controller(isInteractive), m_canvas(new MapCanvas(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    // Focus given to this widget goes to the canvas.
    setFocusProxy(m_canvas);
    m_canvas->setInteractive(isInteractive);
    // A fetched base map without a cache would ask for every tile again on every paint.
    if (tiles && (cache || !tiles->isFetched()))
        m_canvas->setTileSource(std::move(tiles), cache);
}

void RouteMapView::setContent(const RouteMapContent &content)
{
    // Without a rebuild the canvas is not touched, so the user's view stays.
    if (const std::optional<RouteMapRebuild> rebuild = m_controller.update(content))
        apply(*rebuild);
}

void RouteMapView::apply(const RouteMapRebuild &rebuild)
{
    QList<MapOverlay> overlays;
    overlays.reserve(rebuild.overlays.size());
    for (const TaggedPolyline &polyline : rebuild.overlays)
        overlays.append(overlayStyle(polyline, m_controller.isInteractive()));
    QList<MapAnnotation> annotations;
    annotations.reserve(rebuild.incidents.size() + rebuild.pins.size());
    for (const IncidentAnnotation &incident : rebuild.incidents)
        annotations.append(incidentMarker(incident, m_controller.isInteractive()));
    for (const RouteAnnotation &pin : rebuild.pins)
        annotations.append(routePin(pin));
    // A rebuild without routes passes through here too, and its empty lists clear the old lines
    // and markers.
    m_canvas->setOverlays(std::move(overlays));
    m_canvas->setAnnotations(std::move(annotations));
    // Order matters: a recenter's animated fit comes last and decides the final view.
    for (const RouteMapFit &fit : rebuild.fits)
        m_canvas->showWorldRect(fit.world, QMarginsF(fit.padding, fit.padding, fit.padding, fit.padding),
                                fit.animated);
}

} // namespace tolvane
