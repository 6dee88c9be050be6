#pragma once

#include "model/Route.h"
#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/ColorScheme.h"
#include "ui/parts/RouteCardParts.h"
#include "ui/popover/StylizedRouteLinePresenter.h"

#include <QColor>
#include <QString>

namespace tolvane {

struct SingleRouteCardModel {
    QString name;
    QColor nameColor;
    double namePoints = 12;
    QString driveTime;
    QColor driveTimeColor;
    double driveTimePoints = 14;
    RouteCard::Directions directions;
    StylizedRouteLineModel line; // always the emphasised form
    RouteCard::Chrome chrome;
    QString hint;
    QString accessibleName;
    friend bool operator==(const SingleRouteCardModel &, const SingleRouteCardModel &) = default;
};

namespace SingleRouteCardText {
inline const QString hint = QStringLiteral("Click to see it on the map");
}

// `fontScale` multiplies the name and the drive time only.
SingleRouteCardModel presentSingleRouteCard(const Route &route, TrafficMood mood, MapsApp preferredMapsApp,
                                            ColorScheme scheme, double fontScale);

} // namespace tolvane
