/*
 * Builds a fixed list of traffic scenarios for the developer pane and writes a chosen one into the
 * mock provider and the pane. A scenario is plain data: knobs that hold a value go to their
 * setters on the mock, so the traffic after a click can depend on the scenario clicked before. The
 * forced state and failure count are not optional and follow last, through the callbacks of the
 * target.
 */
#include "ui/devtools/QuickPresets.h"

#include "providers/MockTrafficProvider.h"

namespace tolvane {

QList<QuickPreset> quickPresets()
{
    QuickPreset clear{.title = QStringLiteral("\u2600\uFE0F Clear roads")};
    // Equal times mean no delay. Moderate sets 35 against 25 minutes, ten more than normal, and
    // heavy 55 against 25.
    clear.travelTimeMinutes = 25;
    clear.normalTimeMinutes = 25;
    clear.includeIncidents = false;
    clear.includeCongestion = false;

    QuickPreset moderate{.title = QStringLiteral("\U0001F324 Moderate")};
    moderate.travelTimeMinutes = 35;
    moderate.normalTimeMinutes = 25;
    moderate.includeIncidents = false;

    QuickPreset heavy{.title = QStringLiteral("\U0001F327 Heavy + incidents")};
    heavy.travelTimeMinutes = 55;
    heavy.normalTimeMinutes = 25;
    heavy.includeIncidents = true;
    heavy.incidentCount = 2;
    heavy.maxSeverity = IncidentSeverity::severe;
    heavy.includeCongestion = true;

    // These three name no mock knob, so the traffic values stay as they were.
    const QuickPreset empty{.title = QStringLiteral("\U0001F4A4 Empty state"),
                            .forcedState = ForcedAppState::empty};
    const QuickPreset loading{.title = QStringLiteral("\u26A1 Loading"),
                              .forcedState = ForcedAppState::loading};
    const QuickPreset offline{.title = QStringLiteral("\u2601\uFE0F Offline"),
                              .forcedState = ForcedAppState::error,
                              .forcedFailures = 3};
    return {clear, moderate, heavy, empty, loading, offline};
}

void applyQuickPreset(const QuickPreset &preset, MockTrafficProvider &mock, const QuickPresetTarget &target)
{
    if (preset.travelTimeMinutes)
        mock.setTravelTimeMinutes(*preset.travelTimeMinutes);
    if (preset.normalTimeMinutes)
        mock.setNormalTimeMinutes(*preset.normalTimeMinutes);
    if (preset.includeIncidents)
        mock.setIncludeIncidents(*preset.includeIncidents);
    if (preset.incidentCount)
        mock.setIncidentCount(*preset.incidentCount);
    if (preset.maxSeverity)
        mock.setMaxSeverity(*preset.maxSeverity);
    if (preset.includeCongestion)
        mock.setIncludeCongestion(*preset.includeCongestion);
    // Calling an empty std::function throws, so a target may leave either callback out.
    if (target.setForcedState)
        target.setForcedState(preset.forcedState);
    if (target.setForcedFailures)
        target.setForcedFailures(preset.forcedFailures);
}

} // namespace tolvane
