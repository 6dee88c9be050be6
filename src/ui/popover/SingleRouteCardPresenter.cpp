#include "ui/popover/SingleRouteCardPresenter.h"

#include "ui/kit/Palette.h"

namespace tolvane {

SingleRouteCardModel presentSingleRouteCard(const Route &route, TrafficMood mood, MapsApp preferredMapsApp,
                                            ColorScheme scheme, double fontScale)
{
    const bool dark = scheme == ColorScheme::dark;
    SingleRouteCardModel model;
    model.name = route.name;
    model.nameColor = dark ? Palette::white(0.9) : Palette::black(0.7);
    model.namePoints = 12 * fontScale;
    model.driveTime = RouteCard::driveTimeText(route.travelTime);
    model.driveTimeColor = Palette::moodText(mood).resolved(scheme);
    model.driveTimePoints = 14 * fontScale;
    model.directions = RouteCard::directions(preferredMapsApp, scheme);
    model.line = presentStylizedRouteLine(route, true, mood, scheme);
    model.chrome = RouteCard::chrome(scheme);
    model.hint = SingleRouteCardText::hint;
    model.accessibleName = route.name + QStringLiteral(", ") + model.driveTime;
    return model;
}

} // namespace tolvane
