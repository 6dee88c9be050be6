#pragma once

#include "model/Coordinate.h"
#include "model/Route.h"
#include "model/RouteResult.h"
#include "model/TrafficIncident.h"
#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"
#include "ui/parts/RouteCardParts.h"
#include "ui/parts/RouteMood.h"
#include "ui/popover/StylizedRouteLinePresenter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

class SettingsStore;

// What the route list is built from; the popover hands it a new set on every redraw.
struct RouteListInputs {
    RouteResult result;
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
    // The route the popover's map shows; none while the map is hidden.
    std::optional<Route> selectedRoute;
    TrafficMood mood = TrafficMood::unknown;
    MapsApp preferredMapsApp = MapsApp::appleMaps;
};

// One incident under a row: symbol, description and up to three badges.
struct IncidentDetailModel {
    QString symbol;
    QColor tint; // the incident colour: severe for severe or closed incidents
    QString description;
    QColor descriptionColor;
    bool showsClosure = false; // "ROAD CLOSED" on a tinted badge
    QColor closureBackground;
    QColor closureTextColor;
    QString lanes; // "2 lanes"; empty for none
    QString road;  // the first affected road; empty for none
    QColor detailColor;
    friend bool operator==(const IncidentDetailModel &, const IncidentDetailModel &) = default;
};

struct RouteRowModel {
    QString routeId;
    QString name;
    QColor nameColor;
    QFont::Weight nameWeight = QFont::Medium;
    double namePoints = 12;
    QString driveTime;
    QColor driveTimeColor;
    QFont::Weight driveTimeWeight = QFont::DemiBold;
    double driveTimePoints = 14;
    QString delay; // "+4m"; empty when not shown
    QColor delayColor;
    bool isActive = false;
    QColor background; // transparent unless active
    QList<IncidentDetailModel> incidents;
    StylizedRouteLineModel line;
    double lineHeight = 16;
    QString accessibleName;
    friend bool operator==(const RouteRowModel &, const RouteRowModel &) = default;
};

struct RouteListModel {
    QList<RouteRowModel> rows;
    RouteCard::Directions directions;
    RouteCard::Chrome chrome;
    QString hint;
    friend bool operator==(const RouteListModel &, const RouteListModel &) = default;
};

namespace RouteList {
inline const QString hint = QStringLiteral("Click a route to see it on the map");
inline const QString closureBadge = QStringLiteral("ROAD CLOSED");
inline constexpr int incidentsShown = 2;

// "+" and the delay in compact form: "+4m", "+1h5m", "+1h".
QString delayText(qint64 minutes);
// "1 lane", "2 lanes".
QString lanesText(qsizetype count);
IncidentDetailModel presentIncident(const TrafficIncident &incident, ColorScheme scheme);
} // namespace RouteList

// `fontScale` multiplies the name and the drive time only.
RouteListModel presentRouteList(const RouteListInputs &inputs, ColorScheme scheme, double fontScale,
                                const MoodThresholds &thresholds);

} // namespace tolvane
