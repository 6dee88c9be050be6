#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"
#include "ui/kit/Animation.h"
#include "ui/maps/RouteMapController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace tolvane {

class BaseMap;
class MapboxAttribution;
class RouteMapView;

// What the popover hands its map card on every redraw.
struct ExpandableMapInputs {
    QList<Route> routes;
    std::optional<QString> selectedRouteID;
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
    bool isExpanded = false;
    bool showsMapboxAttribution = false;
    // The mood the primary route is shown in (its colour where it has no congestion data).
    TrafficMood primaryMood = TrafficMood::unknown;
};

// How the card shows: open only with routes to draw; 218 points high with the credit strip under
// the map, 200 without, nothing at all while closed.
struct ExpandableMapModel {
    bool isShown = false;
    double height = 0;
    bool showsAttribution = false;
    RouteMapContent map;
};

ExpandableMapModel presentExpandableMap(const ExpandableMapInputs &inputs);

namespace ExpandableMapMetrics {
inline constexpr double mapHeight = 200;
inline constexpr double spacing = 5;
inline constexpr double heightWithAttribution = 218;
inline constexpr double cornerRadius = 6;
inline constexpr double buttonSymbolPoints = 11;
inline constexpr double buttonPadding = 6;
inline constexpr double buttonInset = 8;
inline constexpr double attributionLogoHeight = 12;
} // namespace ExpandableMapMetrics

namespace ExpandableMapText {
inline const QString openButtonHelp = QStringLiteral("Open interactive map");
inline const QString openButtonSymbol = QStringLiteral("arrow.up.left.and.arrow.down.right");
} // namespace ExpandableMapText

// The popover's small map of the commute under its routes: a still preview of every route with a
// round button that opens the traffic-map window and, for Mapbox traffic, the credit strip. The
// popover owns whether it is open; a click on the map asks to close it. Closed, or with nothing to
// draw, it takes no room, no clicks and no place in the accessibility tree.
class ExpandableMapView : public QWidget {
    Q_OBJECT
public:
    explicit ExpandableMapView(BaseMap *baseMap, QWidget *parent = nullptr);
    // With a given map (tests and the gallery pass one without a tile layer).
    explicit ExpandableMapView(RouteMapView *map, QWidget *parent = nullptr);

    // A change of height moves with `animation` (the popover's springs), else it jumps.
    void setInputs(const ExpandableMapInputs &inputs, const Animation &animation = Animation::none());
    const ExpandableMapInputs &inputs() const { return m_inputs; }
    const ExpandableMapModel &model() const { return m_model; }

    // The binding's write side: the card asks its owner to close it (a click on the map).
    void setOnExpandedChange(std::function<void(bool)> onChange) { m_onExpandedChange = std::move(onChange); }

    RouteMapView *mapView() const { return m_map; }
    QAbstractButton *openButton() const { return m_button; }
    MapboxAttribution *attribution() const { return m_attribution; }
    // The height the card has now (it may be on its way to the model's).
    double currentHeight() const { return m_height; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCurrentHeight(double height);
    void place();

    ExpandableMapInputs m_inputs;
    ExpandableMapModel m_model;
    std::function<void(bool)> m_onExpandedChange;
    RouteMapView *m_map;
    QAbstractButton *m_button;
    MapboxAttribution *m_attribution;
    double m_height = 0;
    QPointer<QVariantAnimation> m_animation;
    bool m_pressedOnMap = false;
};

} // namespace tolvane
