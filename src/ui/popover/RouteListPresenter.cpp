/*
 * Turns a route result into a plain value model with the texts, colours, weights and sizes that
 * the route list draws. Nothing here touches a widget or keeps state, and the models can be
 * compared, so a caller can tell whether anything visible changed. The first route is the
 * baseline: delays are counted from it, and it is the active row when no route is selected.
 * Incidents are presented once, before the rows, and shared by the rows whose route has advisory
 * notices.
 */
#include "ui/popover/RouteListPresenter.h"

#include "model/DurationFormat.h"
#include "model/IncidentType.h"
#include "settings/SettingsStore.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {

namespace RouteList {

QString delayText(qint64 minutes)
{
    // Narrowing a 64-bit count straight to int could wrap to a wrong value; clamping first makes
    // an oversized delay stop at the int limit.
    const int clamped =
        int(std::clamp<qint64>(minutes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return QStringLiteral("+") + DurationFormat::format(clamped, QStringLiteral("m"), QString());
}

QString lanesText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" lane") + (count == 1 ? QString() : QStringLiteral("s"));
}

IncidentDetailModel presentIncident(const TrafficIncident &incident, ColorScheme scheme)
{
    // A closed road counts as severe whatever its stated severity, so a minor incident with a
    // closure still gets the severe tint.
    const bool severe = incident.severity == IncidentSeverity::severe || incident.isClosed;
    IncidentDetailModel model;
    model.symbol = icon(incident.type);
    model.tint = severe ? Design::severeIncidentColor() : Design::incidentColor();
    model.description = incident.description;
    model.descriptionColor = Palette::faintText(0.45, 0.4).resolved(scheme);
    model.showsClosure = incident.isClosed;
    model.closureBackground = AdaptiveColor::withAlpha(Design::severeIncidentColor(), 0.12);
    // The severe hue is too light to read as text on its own tint; the text takes the kit's red.
    model.closureTextColor = Palette::redText().resolved(scheme);
    if (!incident.lanesBlocked.isEmpty()) {
        model.lanes = lanesText(incident.lanesBlocked.size());
    }
    if (!incident.affectedRoads.isEmpty()) {
        model.road = incident.affectedRoads.front();
    }
    model.detailColor = Palette::faintText(0.25, 0.22).resolved(scheme);
    return model;
}

} // namespace RouteList

RouteListModel presentRouteList(const RouteListInputs &inputs, ColorScheme scheme, double fontScale,
                                const MoodThresholds &thresholds)
{
    const bool dark = scheme == ColorScheme::dark;
    RouteListModel model;
    model.directions = RouteCard::directions(inputs.preferredMapsApp, scheme);
    model.chrome = RouteCard::chrome(scheme);
    model.hint = RouteList::hint;

    const QList<Route> &routes = inputs.result.routes;
    // Without routes the model still carries directions, chrome and hint, so the empty card can be
    // drawn. Leaving here also protects the front() call below, which needs at least one route.
    if (routes.isEmpty()) {
        return model;
    }
    const qint64 firstMinutes = DurationFormat::roundedMinutes(routes.front().travelTime);

    QList<IncidentDetailModel> incidents;
    // first() must not be asked for more than the list holds, hence the minimum: five incidents
    // give two, one gives one.
    for (const TrafficIncident &incident : inputs.result.incidents.first(
             std::min<qsizetype>(RouteList::incidentsShown, inputs.result.incidents.size()))) {
        incidents.append(RouteList::presentIncident(incident, scheme));
    }

    for (qsizetype index = 0; index < routes.size(); ++index) {
        const Route &route = routes.at(index);
        const bool isFastest = index == 0;
        // The selection is matched by identifier. If the selected route is no longer in the
        // result, no row is active; the fastest one does not step in.
        const bool isActive = inputs.selectedRoute ? inputs.selectedRoute->id == route.id : isFastest;
        RouteRowModel row;
        row.routeId = route.id;
        row.name = route.name;
        row.isActive = isActive;
        row.nameColor = isActive ? (dark ? Palette::white(0.9) : Palette::black(0.7))
                                 : Palette::faintText(0.5, 0.4).resolved(scheme);
        row.nameWeight = isActive ? QFont::DemiBold : QFont::Medium;
        row.namePoints = 12 * fontScale;
        row.driveTime = RouteCard::driveTimeText(route.travelTime);
        row.driveTimeColor = isActive ? Palette::moodText(inputs.mood).resolved(scheme)
                                      : Palette::faintText(0.4, 0.3).resolved(scheme);
        row.driveTimeWeight = isActive ? QFont::Bold : QFont::DemiBold;
        row.driveTimePoints = 14 * fontScale;
        // Both times are rounded before subtracting, so 34 and 30 rounded minutes give "+4m". A
        // route that rounds to the same minute as the first, or to fewer, shows no delay.
        const qint64 delayMinutes = qint64(DurationFormat::roundedMinutes(route.travelTime)) - firstMinutes;
        if (!isFastest && delayMinutes > 0) {
            row.delay = RouteList::delayText(delayMinutes);
        }
        row.delayColor = Palette::faintText(0.2, 0.2).resolved(scheme);
        row.background = isActive ? AdaptiveColor::withAlpha(Palette::moodAccent(inputs.mood), 0.04)
                                  : Palette::transparent();
        // The incidents belong to the whole result, not to one route. The notices only decide
        // whether a row shows them, so two rows with notices show the same list.
        if (!route.advisoryNotices.isEmpty()) {
            row.incidents = incidents;
        }
        // The fastest route takes the mood handed in; the others are rated one by one against the
        // thresholds.
        const TrafficMood lineMood = isFastest ? inputs.mood : moodForRoute(route, thresholds);
        row.line = presentStylizedRouteLine(route, isActive, lineMood, scheme);
        row.lineHeight = isActive ? 20 : 16;
        row.accessibleName = route.name + QStringLiteral(", ") + row.driveTime +
                             (row.delay.isEmpty() ? QString() : QStringLiteral(", ") + row.delay);
        model.rows.append(row);
    }
    return model;
}

} // namespace tolvane
