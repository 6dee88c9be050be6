#pragma once

#include "model/Route.h"
#include "model/TrafficIncident.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// What the traffic-map window is drawn from on every redraw.
struct DetachedMapInput {
    QList<Route> routes;                // of the current result, in the provider's order
    QList<TrafficIncident> incidents;   // of the current result
    std::optional<Route> selectedRoute; // the engine's selected route, when one is chosen and present
    MapsApp preferredMapsApp = MapsApp::appleMaps;
    // The screenshot export draws a static map beneath the view: map area and background stay clear.
    bool isRenderingOffscreen = false;
    // Both ends of the commute have a coordinate in effect: without, no route will ever come.
    bool addressesKnown = true;
};

// The route the card, the selector and the directions button are about: the chosen one, else the
// first, else none.
std::optional<Route> shownRoute(const QList<Route> &routes, const std::optional<Route> &selectedRoute);

// The incidents' badge beside the round buttons.
struct IncidentBadgeModel {
    QString count;
    QColor color;     // the symbol
    QColor textColor; // the number: a tone of the same hue that reads on the capsule
    QColor fill;      // the capsule behind them
    QString help; // every description, one per line
    QString accessibleName;
    friend bool operator==(const IncidentBadgeModel &, const IncidentBadgeModel &) = default;
};

// One round button of the action cluster.
struct MapCircleButtonModel {
    QString symbol;
    QString help; // tool tip and accessible name
    bool enabled = false; // only with a route to act on
    friend bool operator==(const MapCircleButtonModel &, const MapCircleButtonModel &) = default;
};

// The panels' dress: a top-to-bottom gradient, a hairline inside the edge and a soft shadow.
struct FloatingSurfaceStyle {
    QColor top;
    QColor bottom;
    QColor border;
    QColor shadow;
    friend bool operator==(const FloatingSurfaceStyle &, const FloatingSurfaceStyle &) = default;
};

struct DetachedMapModel {
    enum class MapArea { clear, map, placeholder };

    QColor background; // transparent while rendering offscreen
    // The placeholder stands over the base map, which shows whenever the area is not clear.
    MapArea mapArea = MapArea::placeholder;
    bool showsBaseMap = true;
    QString placeholderSymbol;
    QColor placeholderSymbolColor;
    QString placeholderText;
    QColor placeholderTextColor;
    // The placeholder offers the Settings window (the addresses are missing).
    bool offersSettings = false;
    // The summary card; left out while the placeholder already says why there is no route to show.
    bool showsCard = true;
    std::optional<IncidentBadgeModel> badge;
    QColor dividerColor; // between the badge and the buttons
    MapCircleButtonModel recenter;
    MapCircleButtonModel directions;
    QColor hoverFill; // the circle under the pointer
    QColor focusColor;
    FloatingSurfaceStyle surface;
    friend bool operator==(const DetachedMapModel &, const DetachedMapModel &) = default;
};

namespace DetachedMapText {
inline const QString waiting = QStringLiteral("Waiting for route data\u2026");
inline const QString addressesMissing = QStringLiteral("Set your home and work addresses to see the route.");
inline const QString openSettings = QStringLiteral("Open Settings\u2026");
inline const QString recenterHelp = QStringLiteral("Recenter on the route");
inline const QString directionsHelpPrefix = QStringLiteral("Get directions in ");
inline const QString incidentsSuffix = QStringLiteral(" incidents on this route");
} // namespace DetachedMapText

namespace DetachedMapMetrics {
inline constexpr double panelInsetX = 14;
inline constexpr double panelInsetTop = 38;
inline constexpr double clusterSpacing = 2;
inline constexpr double clusterPaddingX = 6;
inline constexpr double clusterPaddingY = 5;
inline constexpr double dividerHeight = 16;
inline constexpr double dividerMargin = 4;
inline constexpr double buttonSide = 28;
inline constexpr double buttonSymbolPoints = 14;
inline constexpr double badgeSymbolPoints = 10;
inline constexpr double badgeTextPoints = 11;
inline constexpr double badgeSpacing = 4;
inline constexpr double badgePaddingX = 7;
inline constexpr double badgePaddingY = 3;
inline constexpr double placeholderSymbolPoints = 32;
inline constexpr double placeholderTextPoints = 14;
inline constexpr double placeholderSpacing = 12;
inline constexpr double placeholderPadding = 16;
inline constexpr double placeholderCornerRadius = 12;
inline constexpr double shadowRadius = 14;
inline constexpr double shadowOffsetY = 5;
} // namespace DetachedMapMetrics

// The badge's colour: severe when any incident is severe, else major when any is major, else minor.
QColor incidentBadgeColor(const QList<TrafficIncident> &incidents);
// "Get directions in Google Maps" / "... Apple Maps".
QString directionsHelp(MapsApp app);
FloatingSurfaceStyle floatingSurfaceStyle(ColorScheme scheme);

DetachedMapModel presentDetachedMap(const DetachedMapInput &input, ColorScheme scheme);

} // namespace tolvane
