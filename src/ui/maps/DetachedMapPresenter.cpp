/*
 * Turns one input and a colour scheme into everything the traffic-map window shows: colours
 * resolved for that scheme, texts, and flags for what is visible or enabled. It keeps no state and
 * touches no widget, so equal input gives an equal model, which the view can compare to skip work.
 * The map area is decided first, because the placeholder's text, the settings offer and the card
 * all depend on it.
 */
#include "ui/maps/DetachedMapPresenter.h"

#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace tolvane {

namespace {

bool anyOf(const QList<TrafficIncident> &incidents, IncidentSeverity severity)
{
    return std::any_of(incidents.begin(), incidents.end(),
                       [severity](const TrafficIncident &incident) { return incident.severity == severity; });
}

} // namespace

std::optional<Route> shownRoute(const QList<Route> &routes, const std::optional<Route> &selectedRoute)
{
    if (selectedRoute)
        return selectedRoute;
    if (!routes.isEmpty())
        return routes.first();
    return std::nullopt;
}

QColor incidentBadgeColor(const QList<TrafficIncident> &incidents)
{
    // The worst severity present wins, so one severe incident among five minor ones colours the
    // badge severe. An empty list ends at the minor colour.
    if (anyOf(incidents, IncidentSeverity::severe))
        return Design::severeIncidentColor();
    if (anyOf(incidents, IncidentSeverity::major))
        return Palette::majorIncidentColor();
    return Design::incidentColor();
}

QString directionsHelp(MapsApp app)
{
    return DetachedMapText::directionsHelpPrefix +
           (app == MapsApp::googleMaps ? QStringLiteral("Google Maps") : QStringLiteral("Apple Maps"));
}

FloatingSurfaceStyle floatingSurfaceStyle(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    // The hairline is white on dark and black on light, so that it stands out from the gradient;
    // the shadow is stronger on dark, where a faint one would be lost.
    return {Palette::backgroundTop().resolved(scheme), Palette::backgroundBottom().resolved(scheme),
            dark ? Palette::white(0.1) : Palette::black(0.1), Palette::black(dark ? 0.45 : 0.2)};
}

DetachedMapModel presentDetachedMap(const DetachedMapInput &input, ColorScheme scheme)
{
    DetachedMapModel model;
    model.background =
        input.isRenderingOffscreen ? Palette::transparent() : Palette::mapGround().resolved(scheme);
    // Offscreen rendering comes first, so an export stays clear even when there are routes.
    if (input.isRenderingOffscreen)
        model.mapArea = DetachedMapModel::MapArea::clear;
    else if (!input.routes.isEmpty())
        model.mapArea = DetachedMapModel::MapArea::map;
    else
        model.mapArea = DetachedMapModel::MapArea::placeholder;
    model.showsBaseMap = model.mapArea != DetachedMapModel::MapArea::clear;

    const AdaptiveColor secondary = Palette::secondaryLabel();
    model.placeholderSymbol = QStringLiteral("map");
    model.placeholderSymbolColor = secondary.withOpacity(0.4).resolved(scheme);
    // Waiting is only true while a route can come: without both addresses the map says what is
    // missing and where it is set.
    model.offersSettings = model.mapArea == DetachedMapModel::MapArea::placeholder && !input.addressesKnown;
    model.placeholderText = model.offersSettings ? DetachedMapText::addressesMissing : DetachedMapText::waiting;
    model.placeholderTextColor = secondary.resolved(scheme);
    // With no route the card is left out over the placeholder, yet stays in an offscreen
    // rendering, where no placeholder speaks for it.
    const bool routeShown = shownRoute(input.routes, input.selectedRoute).has_value();
    // The card would only say the same again ("Waiting for route data…", or that addresses are missing).
    model.showsCard = routeShown || model.mapArea != DetachedMapModel::MapArea::placeholder;

    // Without incidents the badge stays empty, which the view takes as the order to hide it and
    // its divider.
    if (!input.incidents.isEmpty()) {
        IncidentBadgeModel badge;
        badge.count = QString::number(input.incidents.size());
        badge.color = incidentBadgeColor(input.incidents);
        badge.fill = AdaptiveColor::withAlpha(badge.color, 0.16);
        // The number has two tones only: major and minor incidents share the orange one, though
        // their symbols differ in colour.
        badge.textColor =
            (anyOf(input.incidents, IncidentSeverity::severe) ? Palette::redText() : Palette::orangeText())
                .resolved(scheme);
        QStringList descriptions;
        for (const TrafficIncident &incident : input.incidents)
            descriptions.append(incident.description);
        badge.help = descriptions.join(u'\n');
        // Three incidents read as "3 incidents on this route".
        badge.accessibleName = badge.count + DetachedMapText::incidentsSuffix;
        model.badge = badge;
    }
    model.dividerColor = Palette::separator().resolved(scheme);
    model.recenter = {QStringLiteral("location.viewfinder"), DetachedMapText::recenterHelp, routeShown};
    model.directions = {QStringLiteral("arrow.triangle.turn.up.right.circle"),
                        directionsHelp(input.preferredMapsApp), routeShown};
    model.hoverFill = Palette::primaryLabel().withOpacity(0.1).resolved(scheme);
    model.focusColor = Palette::accent().resolved(scheme);
    model.surface = floatingSurfaceStyle(scheme);
    return model;
}

} // namespace tolvane
