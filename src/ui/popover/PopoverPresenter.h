#pragma once

#include "model/CommuteDirection.h"
#include "model/Coordinate.h"
#include "model/Route.h"
#include "model/RouteResult.h"
#include "model/TrafficMood.h"
#include "settings/SettingsTypes.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/popover/PopoverFooterPresenter.h"
#include "ui/popover/PopoverHeaderPresenter.h"
#include "ui/popover/RouteListPresenter.h"
#include "ui/parts/RouteMood.h"
#include "ui/popover/SingleRouteCard.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

class CommuteViewModel;

// The phrases the header shows when fetching keeps failing before any result exists.
namespace EmptyState {
const QStringList &errorPhrases();
// One of them, uniformly at random from the system's random source.
QString randomErrorPhrase();
} // namespace EmptyState

// Everything the popover reads from the engine and the settings at one redraw.
struct PopoverState {
    std::optional<RouteResult> currentResult;
    CommuteDirection direction = CommuteDirection::toWork;
    std::optional<CommuteDirection> pendingDirection;
    bool isLoading = false;
    int consecutiveFailures = 0;
    std::optional<QDateTime> lastUpdated;
    std::optional<QString> lastErrorKind;
    bool isDevMode = false;
    // Developer mode with its address override: the badge shows as in developer mode.
    bool devAddressOverride = false;
    // Both ends of the commute have a coordinate in effect.
    bool addressesKnown = false;
    // Both ends of the commute have an address typed (in effect), located or not.
    bool addressesEntered = false;
    TrafficMood mood = TrafficMood::unknown;
    QString moodPhrase;
    // The one-line explanation of the last mood decision.
    std::optional<QString> moodExplanation;
    std::optional<QString> selectedRouteID;
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
    MapsApp preferredMapsApp = MapsApp::appleMaps;
    // The stored mood tuning: a route other than the fastest is judged by it.
    MoodThresholds thresholds;
    bool showsMapboxAttribution = false;
    // The baseline the fastest route is judged against, in seconds (its own normal time when no
    // baseline is stored).
    std::optional<double> fastestBaselineSeconds;
    // The pinned instant when there is one, else the current one: arrivals count from it.
    QDateTime now;

    std::optional<Route> fastestRoute() const;
    std::optional<Route> selectedRoute() const;
};

// What the popover keeps for itself: whether its map is open, and the two phrases picked each
// time it comes on screen.
struct PopoverLocal {
    bool showMap = false;
    QString loadingPhrase;
    QString errorPhrase;
};

// The developer overrides that act on the popover; all off without an overrides object.
struct PopoverOverrides {
    std::optional<TrafficMood> mood;
    CollapseOverride collapse = CollapseOverride::auto_;
    static PopoverOverrides from(const DevDesignOverrides *overrides);
};

// The state of the engine and the settings the popover draws now. `now` is the pinned instant, or
// `realNow` without one.
PopoverState readPopoverState(const CommuteViewModel &viewModel, const QDateTime &realNow);

// The rules of the popover.
TrafficMood displayedMood(TrafficMood engineMood, const PopoverOverrides &overrides);
// One card when every route is within two rounded minutes of the first (or there is none);
// the developer override decides first.
bool shouldCollapse(const RouteResult &result, const PopoverOverrides &overrides);
// A kept result always wins over loading and failing.
PopoverHeaderStatus headerStatus(const PopoverState &state, const PopoverLocal &local);
// Minutes of the route's drive over the baseline (negative when faster).
int baselineDelayMinutes(const Route &route, double baselineSeconds);

// What the popover shows; absent parts take no room.
struct PopoverModel {
    enum class RouteArea { none, singleCard, list };

    TrafficMood mood = TrafficMood::unknown;
    // The header's content, always.
    CommuteDirection direction = CommuteDirection::toWork;
    bool isSwitching = false;
    PopoverHeaderStatus status;

    // The badge, only with a result.
    struct Badge {
        TrafficMood mood = TrafficMood::unknown;
        QString phrase;
        int delayMinutes = 0;
        std::optional<QString> explanation;
        friend bool operator==(const Badge &, const Badge &) = default;
    };
    std::optional<Badge> badge;

    RouteArea routeArea = RouteArea::none;
    std::optional<SingleRouteCardInputs> card;
    std::optional<RouteListInputs> list;
    // The map card, in the layout whenever there is a result.
    std::optional<ExpandableMapInputs> map;

    PopoverFooterInput footer;
};

PopoverModel presentPopover(const PopoverState &state, const PopoverLocal &local,
                            const PopoverOverrides &overrides);

namespace PopoverMetrics {
inline constexpr double width = 320;
inline constexpr double notchWidth = 384;
inline constexpr double padding = 20;
inline constexpr double spacing = 16;
inline constexpr double glowDiameter = 160;
inline constexpr double glowOverhang = 40;
inline constexpr double glowOpacity = 0.1;
inline constexpr int failingAfter = 3;
} // namespace PopoverMetrics

} // namespace tolvane
