#pragma once

#include "model/CommuteDirection.h"
#include "model/IncidentSeverity.h"
#include "model/MoodExplanation.h"
#include "model/RawValue.h"
#include "model/RouteResult.h"
#include "model/TrafficMood.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cmath>
#include <concepts>
#include <functional>
#include <optional>

namespace tolvane {

class MockTrafficProvider;

// The rules and texts of the developer pane: what forcing a state writes into the engine, the
// default simulated times, the stepped sliders, the mood breakdown, the simulated-conditions
// preview and the status lines. Pure; the pane only applies them.

namespace DeveloperText {
inline const QString whyThisMoodTitle = QStringLiteral("Why this mood?");
inline const QString noMoodYet = QStringLiteral("No mood computed yet \u2014 waiting on a route result.");
inline const QString currentEta = QStringLiteral("Current ETA");
inline const QString baseline = QStringLiteral("Baseline");
inline const QString ratio = QStringLiteral("Ratio");
inline const QString delay = QStringLiteral("Delay");

inline const QString mockDataTitle = QStringLiteral("Mock data");
inline const QString simulateTrafficData = QStringLiteral("Simulate traffic data");
inline const QString customAddressesStatus = QStringLiteral("Custom addresses \u00b7 Real API calls");
inline const QString sampleRouteStatus = QStringLiteral("Polling paused \u00b7 Sample route in use");
inline const QString realGeometryStatus = QStringLiteral("Real route geometry \u00b7 Simulated conditions");

inline const QString addressOverridesTitle = QStringLiteral("Address overrides");
inline const QString addressOverridesFooter =
    QStringLiteral("Real API calls with override addresses. Polling resumes automatically.");

inline const QString appStateTitle = QStringLiteral("App state");
inline const QString appStateFooter = QStringLiteral(
    "Sets the clock the \u201carrive by\u201d ETA is built from, so shots read morning vs evening.");
inline const QString forceState = QStringLiteral("Force state");
inline const QString direction = QStringLiteral("Direction");
inline const QString toWorkOption = QStringLiteral("To Work");
inline const QString toHomeOption = QStringLiteral("To Home");
inline const QString simulatedTime = QStringLiteral("Simulated time");
inline const QString consecutiveFailures = QStringLiteral("Consecutive failures");

inline const QString routeDataTitle = QStringLiteral("Route data");
inline const QString routeDataFooter = QStringLiteral(
    "Force the single-card vs. full-list layout, independent of route times. Alternates within "
    "2 min of each other collapse the popover to one card.");
inline const QString numberOfRoutes = QStringLiteral("Number of routes");
inline const QString layout = QStringLiteral("Layout");
inline const QString alternateSpacing = QStringLiteral("Alternate spacing");

inline const QString simulatedConditionsTitle = QStringLiteral("Simulated conditions");
inline const QString simulatedConditionsFooter =
    QStringLiteral("Pins the popover footer, which otherwise drifts between screenshots.");
inline const QString travelTime = QStringLiteral("Travel time");
inline const QString normalTime = QStringLiteral("Normal time (baseline)");
inline const QString preview = QStringLiteral("Preview");
inline const QString includeCongestion = QStringLiteral("Include congestion data (Mapbox-style)");
inline const QString lastUpdated = QStringLiteral("Last updated");

inline const QString incidentsTitle = QStringLiteral("Incidents");
inline const QString includeIncidents = QStringLiteral("Include incidents");
inline const QString numberOfIncidents = QStringLiteral("Number of incidents");
inline const QString maxSeverity = QStringLiteral("Max severity");

inline const QString designOverridesTitle = QStringLiteral("Design overrides");
inline const QString quickPresetsTitle = QStringLiteral("Quick presets");
inline const QString crashTestTitle = QStringLiteral("Crash test");
inline const QString crashTestFooter = QStringLiteral(
    "Quits Tolvane immediately. The report uploads on the next launch, and only when diagnostics "
    "are on and no debugger is attached.");

inline const QString baselinePersistedTitle = QStringLiteral("Baseline (persisted)");
inline const QString toWork = QStringLiteral("To work");
inline const QString toHome = QStringLiteral("To home");
inline const QString noBaselineSet = QStringLiteral("No baseline set");

// The feature name the pane reports each time it comes on screen.
} // namespace DeveloperText

// The popover state the pane forces while developer mode is on.
enum class ForcedAppState { normal, loading, error, empty };

template <> struct EnumCases<ForcedAppState> {
    static constexpr std::array values{ForcedAppState::normal, ForcedAppState::loading, ForcedAppState::error,
                                       ForcedAppState::empty};
};

// "Normal", "Loading", "Error", "Empty" (also the picker's labels).
QString rawValue(ForcedAppState state);

// What forcing a state writes into the engine's published fields, in the order written.
struct ForcedEngineState {
    std::optional<RouteResult> currentResult;
    CommuteDirection direction = CommuteDirection::toWork;
    int consecutiveFailures = 0;
    bool isLoading = false;
    std::optional<QDateTime> lastUpdated;
    friend bool operator==(const ForcedEngineState &, const ForcedEngineState &) = default;
};

// The error state shows at least this many failures, the count at which the popover gives up on
// the route and shows its error.
inline constexpr int kMinimumForcedFailures = 3;

// Normal: the mock route (made only in that state) with the forced failures as they are; Loading
// and Empty: no route and no failures; Error: no route and the forced failures, at least three.
ForcedEngineState forcedEngineState(ForcedAppState state, CommuteDirection direction, int forcedFailures,
                                    const std::function<RouteResult()> &mockResult);

// The mock provider's current result: rebuilt over the captured live result when there is one,
// else the sample commute.
RouteResult mockResult(const MockTrafficProvider &mock);

// The simulated time a direction starts from: 08:15:00 (to work) or 17:30:00 (to home) on the
// calendar day of `now` in `zone`; a wall time the clocks skip resolves to the next existing one,
// a repeated one to its first occurrence; `now` itself when the day has no such time.
QDateTime defaultTime(CommuteDirection direction, const QDateTime &now, const QTimeZone &zone);

// A two-way binding to a floating-point value, as the sliders use it.
template <std::floating_point T> struct ValueBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// `value` as a whole number of `step`s, halves away from zero.
template <std::floating_point T> T steppedValue(T value, T step)
{
    return std::round(value / step) * step;
}

// A binding that reads `binding` unchanged and stores whole steps only (37.5 with step 1 stores 38;
// 0.96 with step 0.1 stores 1.0).
template <std::floating_point T> ValueBinding<T> steppedBinding(ValueBinding<T> binding, T step)
{
    return {binding.get, [set = std::move(binding.set), step](T value) { set(steppedValue(value, step)); }};
}

// Minutes truncated towards zero (fractions of a captured time are not shown); 0 for a value that
// is not a number, clamped to the int range.
int truncatedMinutes(double minutes);
// "45 min", "1h", "1h 15m" for a knob's minutes, fraction dropped.
QString minutesText(double minutes);

// The number of routes shown for a count of alternates, and the alternates stored for a total.
int routeCount(int alternateRouteCount);
int alternatesForRouteCount(int total);
// "+8 min each".
QString alternateSpacingText(double minutes);
// "3 min ago".
QString lastUpdatedText(int minutes);

// "Clear", "Moderate", "Heavy", "Unknown" (shown verbatim).
QString moodName(TrafficMood mood);
// "manual", "auto-calibrated", "provider typical — no calibration stored".
QString baselineOriginText(BaselineOrigin origin);

// The breakdown of one mood decision, as its rows read.
struct MoodDebugModel {
    TrafficMood mood = TrafficMood::unknown;
    QString moodName;
    QString direction; // "to work", "to home"
    QString currentEta;
    QString baseline;
    QString ratio;
    QString delay;
    friend bool operator==(const MoodDebugModel &, const MoodDebugModel &) = default;
};
MoodDebugModel moodDebug(const MoodExplanation &explanation);

// The simulated-conditions preview: the delay of the two knobs in whole minutes (never below 0)
// and the mood the engine would give them under the stored thresholds.
struct SimulatedPreview {
    int delayMinutes = 0;
    TrafficMood mood = TrafficMood::unknown;
    friend bool operator==(const SimulatedPreview &, const SimulatedPreview &) = default;
};
SimulatedPreview simulatedPreview(double travelTimeMinutes, double normalTimeMinutes, double yellowRatio,
                                  double redRatio, double minimumDelayMinutes);
// "+15 min · <phrase>".
QString previewText(const SimulatedPreview &preview, const QString &phrase);

// The "Mock data" footer: none while developer mode is off.
std::optional<QString> mockDataFooter(bool isDevMode, bool addressOverrideOn, bool hasCapturedResult);
// The "Address overrides" footer: only while the override is on.
std::optional<QString> addressOverridesFooter(bool addressOverrideOn);

// "Baseline (persisted)": one row per stored time ("45 min"); the placeholder when neither is.
struct PersistedBaselineModel {
    std::optional<QString> toWork;
    std::optional<QString> toHome;
    bool showsNoBaseline() const { return !toWork && !toHome; }
    friend bool operator==(const PersistedBaselineModel &, const PersistedBaselineModel &) = default;
};
PersistedBaselineModel persistedBaseline(std::optional<double> toWorkSeconds,
                                         std::optional<double> toHomeSeconds);

} // namespace tolvane
