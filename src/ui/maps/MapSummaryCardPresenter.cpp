/*
 * Turns the state of the commute map into the texts and colours of its summary card, with no
 * widget and no stored state: the same input, times and scheme give the same model.
 * presentMapSummaryCard() drives it. It fills the waiting text in any case, the body just when a
 * route is on show, and the selector pills from two routes up. The functions in MapSummary decide
 * what counts as fastest, delayed or congested, and body and pills both go through them, so the
 * two cannot disagree about a route.
 */
#include "ui/maps/MapSummaryCardPresenter.h"

#include "model/LocalTime.h"
#include "ui/kit/Palette.h"
#include "ui/parts/TrafficStatusFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tolvane {

namespace {

// Compares ids rather than positions or whole routes, so a separately held copy such as shownRoute
// still counts as the first. An empty list has no first route and gives false.
bool isFirst(const Route &route, const QList<Route> &routes)
{
    return !routes.isEmpty() && route.id == routes.first().id;
}

QString etaText(const Route &route, const QDateTime &now)
{
    // A drive time that is not a finite number arrives "now" rather than at a nonsense hour.
    const double seconds = std::isfinite(route.travelTime) ? route.travelTime : 0;
    // The zone change comes before the hour and minute are read, or the clock would show another
    // zone's time. Seconds are dropped, not rounded: 08:10:40 plus 1530 s is 08:36:10 and reads
    // 8:36.
    const QDateTime arrival = toZone(now.addMSecs(qint64(std::llround(seconds * 1000))));
    return QStringLiteral("ETA ") + DurationFormat::clock(arrival.time().hour(), arrival.time().minute());
}

SummaryHeroModel presentHero(const Route &route, const MapSummaryCardInput &input, const QDateTime &now,
                             ColorScheme scheme)
{
    const TrafficMood mood = MapSummary::moodForRoute(route, input.routes, input.mood, input.thresholds);
    const QColor accent = Palette::moodText(mood).resolved(scheme);
    SummaryHeroModel hero;
    hero.text = DurationFormat::hero(DurationFormat::roundedMinutes(route.travelTime));
    hero.valueColor = accent;
    hero.unitColor = accent; // small beside the digits: it needs the full tone to read
    // The explanation only counts for the first route; for another route the delay comes from that
    // route's own usual time.
    const int delay = MapSummary::delayMinutes(route, input.routes, input.moodExplanation);
    // Zero also covers a route faster than usual, since delayMinutes() clamps negatives, and one
    // whose excess rounds to no whole minute.
    if (delay == 0) {
        hero.delay = QStringLiteral("at its usual pace");
        hero.delayColor = Palette::secondaryLabel().resolved(scheme);
    } else {
        hero.delay = QStringLiteral("+") +
                     DurationFormat::format(delay, QStringLiteral(" min"), QStringLiteral(" ")) +
                     QStringLiteral(" slower than usual");
        hero.delayColor = accent;
    }
    hero.eta = etaText(route, now);
    hero.etaColor = Palette::secondaryLabel().resolved(scheme);
    return hero;
}

// Below failingFrom the footer is the age alone, or nothing when no update has succeeded yet. From
// there on a footer is returned even without lastUpdated, with detail left empty.
std::optional<SummaryFooterModel> presentFooter(const MapSummaryCardInput &input,
                                                const QDateTime &timelineNow, const QDateTime &now,
                                                ColorScheme scheme)
{
    SummaryFooterModel footer;
    if (input.consecutiveFailures < MapSummary::failingFrom) {
        if (!input.lastUpdated)
            return std::nullopt;
        // The ordinary age follows the ticking timeline, while the failure branch below measures
        // the same timestamp against `now`.
        footer.label = TrafficStatusFormat::updatedText(*input.lastUpdated, timelineNow);
        footer.labelColor = Palette::tertiaryLabel().resolved(scheme);
        return footer;
    }
    // The text tone of the warning orange: the plain hue reads at about 2:1 on the light card.
    const QColor orange = Palette::orangeText().resolved(scheme);
    footer.isFailing = true;
    footer.symbol = TrafficStatusFormat::errorIcon(input.lastErrorKind);
    footer.label = TrafficStatusFormat::errorLabel(input.lastErrorKind);
    footer.labelColor = orange;
    footer.help = TrafficStatusFormat::errorHelp(input.lastErrorKind);
    if (input.lastUpdated) {
        // Relies on updatedText() starting with exactly "Updated ": "Updated 4m ago" becomes "·
        // from 4m ago". If that wording changes, this removal must change with it.
        footer.detail =
            QStringLiteral("\u00b7 from ") +
            TrafficStatusFormat::updatedText(*input.lastUpdated, now).remove(QStringLiteral("Updated "));
        footer.detailColor = orange;
    }
    return footer;
}

} // namespace

namespace MapSummary {

bool isShowingFastest(const QList<Route> &routes, const std::optional<Route> &shown)
{
    // An empty list counts as showing the fastest even with a route on show, unlike isFirst(),
    // which says false there. The card then keeps its mood phrase.
    if (!shown || routes.isEmpty())
        return true;
    return shown->id == routes.first().id;
}

TrafficMood moodForRoute(const Route &route, const QList<Route> &routes, TrafficMood engineMood,
                         const MoodThresholds &thresholds)
{
    if (isFirst(route, routes) && engineMood != TrafficMood::unknown)
        return engineMood;
    // The qualified name picks the two-argument function of the outer namespace, not the one being
    // defined here.
    return tolvane::moodForRoute(route, thresholds);
}

int delayMinutes(const Route &route, const QList<Route> &routes,
                 const std::optional<MoodExplanation> &explanation)
{
    // The seconds are subtracted first and rounded once: 1800 s now against a baseline of 1500 s
    // is 300 s, so 5 minutes.
    const int delay =
        isFirst(route, routes) && explanation
            ? DurationFormat::roundedMinutes(explanation->currentTime - explanation->baselineTime)
            : DurationFormat::roundedMinutes(route.travelTime - route.normalTravelTime);
    return std::max(delay, 0);
}

QString routeLabel(int index, const QList<Route> &routes)
{
    // An index past the end and an empty list get the same label as the first route, which keeps
    // the element access below in bounds.
    if (index == 0 || index >= routes.size() || routes.isEmpty())
        return QStringLiteral("Fastest");
    // Wide enough that two clamped minute counts cannot overflow when subtracted.
    const qint64 difference = qint64(DurationFormat::roundedMinutes(routes[index].travelTime)) -
                              qint64(DurationFormat::roundedMinutes(routes.first().travelTime));
    // Both times are rounded before subtracting, so the label agrees with the durations printed on
    // the pills: 48m against 43m gives "+5m". A route slower by seconds that vanish in rounding is
    // "Alt", like an equal or faster one.
    if (difference < 1)
        return QStringLiteral("Alt");
    // The cap at INT_MAX must come before the cast, since the difference of two ints may not fit
    // an int.
    return QStringLiteral("+") +
           DurationFormat::format(int(std::min<qint64>(difference, INT_MAX)), QStringLiteral("m"), QString());
}

} // namespace MapSummary

MapSummaryCardModel presentMapSummaryCard(const MapSummaryCardInput &input, const QDateTime &timelineNow,
                                          const QDateTime &now, ColorScheme scheme)
{
    namespace M = MapSummaryCardMetrics;
    const QColor secondary = Palette::secondaryLabel().resolved(scheme);
    MapSummaryCardModel model;
    // Set even when a body follows; the model carries both, and an empty body is what marks the
    // waiting state.
    model.waitingText = input.addressesKnown ? QStringLiteral("Waiting for route data\u2026")
                                             : QStringLiteral("No addresses set up yet");
    model.waitingColor = secondary;
    model.dividerColor = Palette::separator().withOpacity(0.6).resolved(scheme);
    model.showsAttribution = input.showsMapboxAttribution;
    const bool hasSelector = input.routes.size() >= 2;
    model.bodyBottomPadding = hasSelector ? M::bodyPaddingBottomWithSelector : M::bodyPaddingBottom;

    if (input.shownRoute) {
        // The body reads the shown route's own copy, not the entry in input.routes. Should its id
        // be absent from the list, the body is still filled and no pill is selected.
        const Route &route = *input.shownRoute;
        SummaryBodyModel body;
        const bool toWork = input.direction == CommuteDirection::toWork;
        body.directionSymbol = toWork ? QStringLiteral("building.2.fill") : QStringLiteral("house.fill");
        body.directionText =
            (toWork ? QStringLiteral("Commute to Work") : QStringLiteral("Commute Home")).toUpper();
        body.directionColor = secondary;
        body.routeName = route.name;
        body.nameColor = Palette::primaryLabel().resolved(scheme);
        body.hero = presentHero(route, input, now, scheme);
        if (MapSummary::isShowingFastest(input.routes, input.shownRoute))
            body.moodPhrase = input.moodPhrase;
        body.phraseColor = secondary;
        body.footer = presentFooter(input, timelineNow, now, scheme);
        model.body = body;
    }

    if (hasSelector) {
        for (qsizetype i = 0; i < input.routes.size(); ++i) {
            const Route &route = input.routes[i];
            SummaryPillModel pill;
            pill.routeID = route.id;
            pill.label = MapSummary::routeLabel(int(i), input.routes);
            pill.duration = DurationFormat::format(DurationFormat::roundedMinutes(route.travelTime),
                                                   QStringLiteral("m"), QString());
            pill.isSelected = input.shownRoute && route.id == input.shownRoute->id;
            // A selected pill takes the light variant of the mark colour in either scheme. The
            // order of these steps matters: isSelected decides the fill, the fill decides the ink
            // on it, and the duration reuses that ink.
            pill.fill = pill.isSelected
                            ? Palette::moodMark(
                                  MapSummary::moodForRoute(route, input.routes, input.mood, input.thresholds))
                                  .light
                            : Palette::transparent();
            pill.textColor = pill.isSelected ? Palette::inkOn(pill.fill) : secondary;
            pill.durationColor = pill.isSelected ? pill.textColor : Palette::tertiaryLabel().resolved(scheme);
            pill.help = route.name;
            model.pills.append(pill);
        }
    }
    return model;
}

} // namespace tolvane
