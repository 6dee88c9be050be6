#pragma once

#include "model/CommuteDirection.h"
#include "model/Coordinate.h"
#include "model/MoodExplanation.h"
#include "model/Route.h"
#include "model/RouteResult.h"
#include "model/TrafficMood.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// The engine's published state at one instant, as every view reads it: taken whole, so a redraw
// never mixes fields from before and after a refresh.
struct CommuteSnapshot {
    std::optional<RouteResult> currentResult;
    CommuteDirection direction = CommuteDirection::toWork;
    // The direction a refresh under way is fetching, while it differs from `direction`.
    std::optional<CommuteDirection> pendingDirection;
    bool isLoading = false;
    int consecutiveFailures = 0;
    std::optional<QDateTime> lastUpdated;
    std::optional<QString> lastErrorKind;
    std::optional<CommuteDirection> directionOverride;
    std::optional<QDateTime> directionOverrideSetAt;
    bool isDevMode = false;
    bool notchActive = false;
    std::optional<QString> selectedRouteID;
    TrafficMood mood = TrafficMood::unknown;
    QString moodPhrase;
    std::optional<MoodExplanation> moodExplanation;

    // Derived from the settings in effect when it was taken.
    Coordinate originCoordinate;
    Coordinate destinationCoordinate;
    // The baseline the fastest route is judged against, in seconds (its own normal time when no
    // baseline is stored); none without a route.
    std::optional<double> fastestBaselineSeconds;
    // The provider's answers are credited to Mapbox where they show.
    bool showsMapboxAttribution = false;

    std::optional<Route> fastestRoute() const { return tolvane::fastestRoute(currentResult); }
    std::optional<Route> selectedRoute() const
    {
        return tolvane::selectedRoute(currentResult, selectedRouteID);
    }
};

// A state put in place of the engine's own by the developer tools, the previews, the capture scene
// and tests. Only the fields given are written, in the order below, each notifying as its own
// change does. A field whose value may itself be none is doubly optional: leaving it out keeps
// the engine's value, giving it as an empty optional clears it.
struct CommuteForcedState {
    struct DirectionOverride {
        std::optional<CommuteDirection> direction;
        std::optional<QDateTime> setAt;
    };

    std::optional<std::optional<RouteResult>> currentResult;
    std::optional<CommuteDirection> direction;
    std::optional<int> consecutiveFailures;
    std::optional<bool> isLoading;
    std::optional<std::optional<QDateTime>> lastUpdated;
    std::optional<std::optional<QString>> lastErrorKind;
    std::optional<std::optional<QString>> selectedRouteID;
    // The quick settings' choice with the instant it was made, or both none.
    std::optional<DirectionOverride> directionOverride;
    std::optional<bool> notchActive;
};

} // namespace tolvane
