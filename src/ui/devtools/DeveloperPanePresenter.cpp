/*
 * Works out the values and texts a developer pane shows and the engine state it forces, keeping no
 * state of its own between calls. Durations arrive in two units: mood explanations and stored
 * baselines are in seconds and are divided by 60 for display, while the knobs' values are in
 * minutes and are multiplied by 60 before the mood is evaluated. Fractions are dropped for knobs
 * and stored baselines but rounded for the travel times of the mood breakdown.
 */
#include "ui/devtools/DeveloperPanePresenter.h"

#include "model/DurationFormat.h"
#include "model/LocalTime.h"
#include "providers/MockTrafficProvider.h"

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {
const QTime kToWorkTime(8, 15, 0);
const QTime kToHomeTime(17, 30, 0);

QString ratioText(double ratio)
{
    return QString::number(ratio, 'f', 2) + QStringLiteral("\u00d7");
}
} // namespace

QString rawValue(ForcedAppState state)
{
    switch (state) {
    case ForcedAppState::normal:
        return QStringLiteral("Normal");
    case ForcedAppState::loading:
        return QStringLiteral("Loading");
    case ForcedAppState::error:
        return QStringLiteral("Error");
    case ForcedAppState::empty:
        return QStringLiteral("Empty");
    }
    // Reached only for a value outside the enumeration; leaving out a default lets the compiler
    // warn when a new state is missing above.
    return {};
}

ForcedEngineState forcedEngineState(ForcedAppState state, CommuteDirection direction, int forcedFailures,
                                    const std::function<RouteResult()> &mockResult)
{
    // The fields start at their defaults, so a state sets only what differs: empty leaves all but
    // the direction untouched, and loading raises just its flag.
    ForcedEngineState forced;
    forced.direction = direction;
    switch (state) {
    case ForcedAppState::normal:
        forced.currentResult = mockResult();
        forced.consecutiveFailures = forcedFailures;
        // The update time is the route's own fetch time, so the two agree.
        forced.lastUpdated = forced.currentResult->fetchedAt;
        break;
    case ForcedAppState::loading:
        forced.isLoading = true;
        break;
    case ForcedAppState::error:
        // One forced failure becomes 3 here, while 5 stays 5.
        forced.consecutiveFailures = std::max(forcedFailures, kMinimumForcedFailures);
        break;
    case ForcedAppState::empty:
        break;
    }
    return forced;
}

RouteResult mockResult(const MockTrafficProvider &mock)
{
    return mock.makeResult();
}

QDateTime defaultTime(CommuteDirection direction, const QDateTime &now, const QTimeZone &zone)
{
    const QTime time = direction == CommuteDirection::toWork ? kToWorkTime : kToHomeTime;
    // The day is taken after converting to `zone`: 23:30 UTC is already the next day in a zone two
    // hours ahead.
    const QDateTime instant = makeLocalDateTime(toZone(now, zone).date(), time, zone);
    return instant.isValid() ? instant : now;
}

int truncatedMinutes(double minutes)
{
    // NaN passes through clamp unchanged, and converting it to int is undefined.
    if (std::isnan(minutes))
        return 0;
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    // Clamped before the conversion, as a double outside the int range can't be converted; 37.9
    // gives 37 and -0.9 gives 0.
    return int(std::clamp(std::trunc(minutes), low, high));
}

QString minutesText(double minutes)
{
    return DurationFormat::readable(truncatedMinutes(minutes));
}

int routeCount(int alternateRouteCount)
{
    return alternateRouteCount + 1;
}

int alternatesForRouteCount(int total)
{
    // A total of 3 is stored as 2 alternates; 0 gives 0 rather than -1.
    return std::max(total - 1, 0);
}

QString alternateSpacingText(double minutes)
{
    return QStringLiteral("+") + minutesText(minutes) + QStringLiteral(" each");
}

QString lastUpdatedText(int minutes)
{
    return QString::number(minutes) + QStringLiteral(" min ago");
}

QString moodName(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear:
        return QStringLiteral("Clear");
    case TrafficMood::moderate:
        return QStringLiteral("Moderate");
    case TrafficMood::heavy:
        return QStringLiteral("Heavy");
    case TrafficMood::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString baselineOriginText(BaselineOrigin origin)
{
    switch (origin) {
    case BaselineOrigin::manual:
        return QStringLiteral("manual");
    case BaselineOrigin::auto_:
        return QStringLiteral("auto-calibrated");
    case BaselineOrigin::providerFallback:
        break;
    }
    return QStringLiteral("provider typical \u2014 no calibration stored");
}

MoodDebugModel moodDebug(const MoodExplanation &explanation)
{
    MoodDebugModel model;
    model.mood = explanation.mood;
    model.moodName = moodName(explanation.mood);
    model.direction = explanation.direction == CommuteDirection::toWork ? QStringLiteral("to work")
                                                                        : QStringLiteral("to home");
    model.currentEta = DurationFormat::readable(DurationFormat::roundedMinutes(explanation.currentTime));
    model.baseline = DurationFormat::readable(DurationFormat::roundedMinutes(explanation.baselineTime)) +
                     QStringLiteral(" (") + baselineOriginText(explanation.baselineOrigin) +
                     QStringLiteral(")");
    // A baseline of zero or less gives a ratio of 0 instead of a division by zero.
    const double ratio =
        explanation.baselineTime > 0 ? explanation.currentTime / explanation.baselineTime : 0.0;
    model.ratio = ratioText(ratio) + QStringLiteral(" (yellow \u2265 ") + ratioText(explanation.yellowRatio) +
                  QStringLiteral(", red \u2265 ") + ratioText(explanation.redRatio) + QStringLiteral(")");
    // The difference is rounded on its own, so it can be a minute off the gap between the two
    // times shown.
    const int delay = DurationFormat::roundedMinutes(explanation.currentTime - explanation.baselineTime);
    if (delay < 0) {
        // Widened first because negating the lowest int would overflow.
        model.delay = QString::number(-qint64(delay)) + QStringLiteral(" min ahead of baseline");
    } else {
        model.delay = QStringLiteral("+") + QString::number(delay) + QStringLiteral(" min (floor: +") +
                      QString::number(truncatedMinutes(explanation.minimumDelay / 60)) +
                      QStringLiteral(" min before leaving green)");
    }
    return model;
}

SimulatedPreview simulatedPreview(double travelTimeMinutes, double normalTimeMinutes, double yellowRatio,
                                  double redRatio, double minimumDelayMinutes)
{
    // The engine's own decision, applied to the two knobs.
    const TrafficMood mood = evaluateMood(travelTimeMinutes * 60, normalTimeMinutes * 60, yellowRatio,
                                          redRatio, minimumDelayMinutes * 60);
    // Truncated after subtracting: 45.5 against 30 gives 15. A faster trip shows 0, though the
    // mood is still judged from the real times.
    return {std::max(truncatedMinutes(travelTimeMinutes - normalTimeMinutes), 0), mood};
}

QString previewText(const SimulatedPreview &preview, const QString &phrase)
{
    return QStringLiteral("+") + DurationFormat::readable(preview.delayMinutes) + QStringLiteral(" \u00b7 ") +
           phrase;
}

std::optional<QString> mockDataFooter(bool isDevMode, bool addressOverrideOn, bool hasCapturedResult)
{
    if (!isDevMode)
        return std::nullopt;
    // With the override on, whether a result was captured no longer matters.
    if (addressOverrideOn)
        return DeveloperText::customAddressesStatus;
    return hasCapturedResult ? DeveloperText::realGeometryStatus : DeveloperText::sampleRouteStatus;
}

std::optional<QString> addressOverridesFooter(bool addressOverrideOn)
{
    return addressOverrideOn ? std::optional(DeveloperText::addressOverridesFooter) : std::nullopt;
}

PersistedBaselineModel persistedBaseline(std::optional<double> toWorkSeconds,
                                         std::optional<double> toHomeSeconds)
{
    const auto row = [](std::optional<double> seconds) -> std::optional<QString> {
        if (!seconds)
            return std::nullopt;
        // 2700 seconds read "45 min"; a missing time stays missing rather than becoming zero.
        return minutesText(*seconds / 60);
    };
    return {row(toWorkSeconds), row(toHomeSeconds)};
}

} // namespace tolvane
