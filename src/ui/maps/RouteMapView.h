#pragma once

#include "platform/net/TileSource.h"
#include "ui/maps/RouteMapController.h"

#include <QWidget>

#include <optional>

namespace tolvane {

class BaseMap;
class MapCanvas;
class TileCache;

// One commute on a map: the routes (the primary one coloured by congestion, the others faint and
// dashed), pins at both ends and the incidents' markers. The popover's preview and the traffic-map
// window both use it; whether it is interactive is fixed when it is made.
class RouteMapView : public QWidget {
    Q_OBJECT
public:
    // The base map `baseMap` names, following it when it changes (a new access key); none: the plain
    // ground.
    RouteMapView(bool isInteractive, BaseMap *baseMap, QWidget *parent = nullptr);
    // A given base map (or none) through `cache`, which a fetched one needs.
    RouteMapView(bool isInteractive, std::optional<TileSource> tiles, TileCache *cache,
                 QWidget *parent = nullptr);

    // Called whenever anything around the map changes; the map is rebuilt only when what it shows
    // changed or a new recenter trigger came.
    void setContent(const RouteMapContent &content);

    MapCanvas *canvas() const { return m_canvas; }
    const RouteMapController &controller() const { return m_controller; }

private:
    void apply(const RouteMapRebuild &rebuild);

    RouteMapController m_controller;
    MapCanvas *m_canvas;
};

} // namespace tolvane
