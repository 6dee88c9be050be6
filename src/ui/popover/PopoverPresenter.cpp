/*
 * Gathers what the popover needs from the engine and the settings into a plain PopoverState, then
 * derives a PopoverModel from it. The reading is kept apart from the rules: after readPopoverState
 * has run, the header status, the collapse decision and the final model are computed from values
 * alone. A caller's local choices, such as the open map and the picked phrases, and the developer
 * overrides join at that second step.
 */
#include "ui/popover/PopoverPresenter.h"

#include "ui/parts/TrafficStatusFormat.h"

#include "engine/CommuteViewModel.h"
#include "model/DevClock.h"
#include "model/DurationFormat.h"
#include "settings/SettingsStore.h"

#include <QRandomGenerator>

#include <cstdlib>

namespace tolvane {

namespace EmptyState {

const QStringList &errorPhrases()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QStringList phrases{
        QStringLiteral("Lost signal"),
        QStringLiteral("Can't reach the traffic gods"),
        QStringLiteral("The internet took a detour"),
        QStringLiteral("Signals crossed, trying again"),
    };
    return phrases;
}

QString randomErrorPhrase()
{
    const QStringList &phrases = errorPhrases();
    // The upper bound is exclusive: four phrases give an index from 0 to 3. The list must
    // therefore keep at least one entry.
    return phrases.at(int(QRandomGenerator::system()->bounded(quint32(phrases.size()))));
}

} // namespace EmptyState

std::optional<Route> PopoverState::fastestRoute() const
{
    // The namespace qualifier is required: an unqualified name would find this member function
    // instead of the free one.
    return tolvane::fastestRoute(currentResult);
}

std::optional<Route> PopoverState::selectedRoute() const
{
    return tolvane::selectedRoute(currentResult, selectedRouteID);
}

PopoverOverrides PopoverOverrides::from(const DevDesignOverrides *overrides)
{
    if (!overrides)
        return {};
    return {overrides->moodOverride(), overrides->collapseOverride()};
}

PopoverState readPopoverState(const CommuteViewModel &viewModel, const QDateTime &realNow)
{
    const SettingsStore &settings = viewModel.settings();
    // One snapshot serves all the engine fields below. It is not const because the result is moved
    // out of it, so engine.currentResult must not be read after that.
    CommuteSnapshot engine = viewModel.snapshot();
    PopoverState state;
    state.currentResult = std::move(engine.currentResult);
    state.direction = engine.direction;
    state.pendingDirection = engine.pendingDirection;
    state.isLoading = engine.isLoading;
    state.consecutiveFailures = engine.consecutiveFailures;
    state.lastUpdated = engine.lastUpdated;
    state.lastErrorKind = engine.lastErrorKind;
    state.isDevMode = engine.isDevMode;
    // The address override counts only while developer mode is on; left switched on by itself it
    // changes neither the badge nor the address check below.
    state.devAddressOverride = settings.developerModeEnabled() && settings.devAddressOverrideEnabled();
    state.addressesKnown = settings.effectiveHomeCoordinate() && settings.effectiveWorkCoordinate();
    // Checks the pair of addresses in effect, and both must hold text. Trimming makes an address
    // of spaces count as missing.
    state.addressesEntered = state.devAddressOverride ? !settings.devHomeAddress().trimmed().isEmpty() &&
                                                            !settings.devWorkAddress().trimmed().isEmpty()
                                                      : !settings.homeAddress().trimmed().isEmpty() &&
                                                            !settings.workAddress().trimmed().isEmpty();
    state.mood = engine.mood;
    state.moodPhrase = engine.moodPhrase;
    if (engine.moodExplanation)
        state.moodExplanation = engine.moodExplanation->summary();
    state.selectedRouteID = engine.selectedRouteID;
    state.originCoordinate = engine.originCoordinate;
    state.destinationCoordinate = engine.destinationCoordinate;
    state.preferredMapsApp = settings.preferredMapsApp();
    state.thresholds = MoodThresholds::from(settings);
    state.showsMapboxAttribution = engine.showsMapboxAttribution;
    state.fastestBaselineSeconds = engine.fastestBaselineSeconds;
    state.now = DevClock::now(realNow);
    return state;
}

TrafficMood displayedMood(TrafficMood engineMood, const PopoverOverrides &overrides)
{
    return overrides.mood.value_or(engineMood);
}

bool shouldCollapse(const RouteResult &result, const PopoverOverrides &overrides)
{
    // The override is answered before the routes are looked at, so it applies even to an empty
    // result.
    switch (overrides.collapse) {
    case CollapseOverride::collapsed:
        return true;
    case CollapseOverride::expanded:
        return false;
    case CollapseOverride::auto_:
        break;
    }
    if (result.routes.isEmpty())
        return true;
    // The first route is the reference, not the fastest or the slowest.
    const int first = DurationFormat::roundedMinutes(result.routes.first().travelTime);
    // Each route is compared with the first, not with its neighbours. If the first rounds to 30
    // minutes, routes of 28 and 32 still collapse although they are 4 apart, while one of 33 gives
    // the list.
    for (const Route &route : result.routes) {
        if (std::abs(DurationFormat::roundedMinutes(route.travelTime) - first) > 2)
            return false;
    }
    return true;
}

PopoverHeaderStatus headerStatus(const PopoverState &state, const PopoverLocal &local)
{
    // The order of the tests matters. Loading comes before failing, so a retry under way after
    // three failures shows the loading phrase again. Both tests require that no result is kept,
    // which is how an old result stays on screen during a refresh.
    if (state.isLoading && !state.currentResult)
        return PopoverHeaderStatus::loading(local.loadingPhrase);
    if (state.consecutiveFailures >= PopoverMetrics::failingAfter && !state.currentResult)
        return PopoverHeaderStatus::error(local.errorPhrase);
    const std::optional<Route> fastest = state.fastestRoute();
    if (!fastest) {
        // The set-up prompt only when an address is really missing (developer mode shows its forced
        // empty state as it is). With both known, the first refresh is on its way, or the last ones
        // failed: the engine tries again by itself.
        if (state.isDevMode)
            return PopoverHeaderStatus::empty();
        // Typed addresses without coordinates mean a look-up did not succeed, which needs a
        // different message from addresses that were not entered.
        if (!state.addressesKnown)
            return state.addressesEntered ? PopoverHeaderStatus::addressNotFound() : PopoverHeaderStatus::empty();
        // With no failure yet this reads as loading. After one or two failures, below the limit of
        // three, control falls through to the label for the last error.
        if (state.consecutiveFailures == 0 && !state.currentResult)
            return PopoverHeaderStatus::loading(local.loadingPhrase);
        // A result that yields no fastest route is itself the answer, so it takes precedence over
        // an error kind left by an earlier fetch.
        const std::optional<QString> kind =
            state.currentResult ? std::optional(QStringLiteral("no_route_found")) : state.lastErrorKind;
        return PopoverHeaderStatus::error(TrafficStatusFormat::errorLabel(kind));
    }
    // The minutes are rounded for display, but the arrival is counted from the exact duration:
    // 1830.5 seconds add 1,830,500 milliseconds to now.
    return PopoverHeaderStatus::route(DurationFormat::roundedMinutes(fastest->travelTime),
                                      state.now.addMSecs(qint64(std::llround(fastest->travelTime * 1000))));
}

int baselineDelayMinutes(const Route &route, double baselineSeconds)
{
    // Subtracts in seconds and rounds once, so two separate roundings cannot add up: 1500 against
    // 1200 seconds is 300 seconds, or 5 minutes.
    return DurationFormat::roundedMinutes(route.travelTime - baselineSeconds);
}

PopoverModel presentPopover(const PopoverState &state, const PopoverLocal &local,
                            const PopoverOverrides &overrides)
{
    PopoverModel model;
    model.mood = displayedMood(state.mood, overrides);
    model.direction = state.direction;
    model.isSwitching = state.pendingDirection.has_value();
    model.status = headerStatus(state, local);

    model.footer.isLoading = state.isLoading;
    model.footer.lastUpdated = state.lastUpdated;
    // Independent of whether a result is kept: after three failures the footer reports the error
    // while the header can still show the old route.
    model.footer.hasError = state.consecutiveFailures >= PopoverMetrics::failingAfter;
    model.footer.errorKind = state.lastErrorKind;
    model.footer.showsDevBadge = state.isDevMode || state.devAddressOverride;

    // Without a result the badge, card, list and map stay absent and the route area stays none;
    // header and footer are complete by now.
    if (!state.currentResult)
        return model;
    const RouteResult &result = *state.currentResult;
    const std::optional<Route> fastest = state.fastestRoute();

    PopoverModel::Badge badge;
    badge.mood = model.mood;
    badge.phrase = state.moodPhrase;
    // Without a stored baseline the route is measured against its own normal time, and without a
    // fastest route the delay is 0.
    badge.delayMinutes =
        fastest
            ? baselineDelayMinutes(*fastest, state.fastestBaselineSeconds.value_or(fastest->normalTravelTime))
            : 0;
    badge.explanation = state.moodExplanation;
    model.badge = badge;

    if (shouldCollapse(result, overrides)) {
        // An empty result also collapses, but has no route to put on a card. The route area then
        // stays none, while the badge and the map are still filled in.
        if (fastest) {
            model.routeArea = PopoverModel::RouteArea::singleCard;
            model.card = SingleRouteCardInputs{*fastest, model.mood, state.preferredMapsApp,
                                               state.originCoordinate, state.destinationCoordinate};
        }
    } else {
        RouteListInputs list;
        list.result = result;
        list.originCoordinate = state.originCoordinate;
        list.destinationCoordinate = state.destinationCoordinate;
        // The map's route is marked only while the map is open.
        if (local.showMap) {
            const std::optional<Route> selected = state.selectedRoute();
            list.selectedRoute = selected ? selected : fastest;
        }
        list.mood = model.mood;
        list.preferredMapsApp = state.preferredMapsApp;
        model.routeArea = PopoverModel::RouteArea::list;
        model.list = list;
    }

    ExpandableMapInputs map;
    map.routes = result.routes;
    map.selectedRouteID = state.selectedRouteID;
    map.originCoordinate = state.originCoordinate;
    map.destinationCoordinate = state.destinationCoordinate;
    map.isExpanded = local.showMap;
    // The map's route in the colour its row gives it: the fastest in the popover's mood, another
    // by its own.
    const std::optional<Route> selected = state.selectedRoute();
    // No selection, or no fastest route to compare with, counts as the fastest. This also protects
    // the next line, which dereferences the selection only when this is false and a selection
    // therefore exists.
    const bool primaryIsFastest = !selected || !fastest || selected->id == fastest->id;
    map.primaryMood = primaryIsFastest ? model.mood : moodForRoute(*selected, state.thresholds);
    map.showsMapboxAttribution = state.showsMapboxAttribution;
    model.map = map;
    return model;
}

} // namespace tolvane
