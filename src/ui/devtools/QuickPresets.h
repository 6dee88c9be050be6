#pragma once

#include "model/IncidentSeverity.h"
#include "ui/devtools/DeveloperPanePresenter.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

class MockTrafficProvider;

// One named scenario of the developer pane: the mock knobs it sets (a knob left out keeps its value)
// and the forced state with its failure count. The title identifies it in the list.
struct QuickPreset {
    QString title;
    std::optional<double> travelTimeMinutes;
    std::optional<double> normalTimeMinutes;
    std::optional<bool> includeIncidents;
    std::optional<int> incidentCount;
    std::optional<IncidentSeverity> maxSeverity;
    std::optional<bool> includeCongestion;
    ForcedAppState forcedState = ForcedAppState::normal;
    int forcedFailures = 0;

    friend bool operator==(const QuickPreset &, const QuickPreset &) = default;
};

// Where a preset writes besides the mock provider: the pane's forced state and failure count.
struct QuickPresetTarget {
    std::function<void(ForcedAppState)> setForcedState;
    std::function<void(int)> setForcedFailures;
};

// The six presets in the order of their buttons.
QList<QuickPreset> quickPresets();

// Writes `preset`: the knobs it names in the order travel time, normal time, incidents, incident
// count, severity, congestion, then the forced state and the failure count. Every write notifies, so
// the pane re-applies its forced state after each.
void applyQuickPreset(const QuickPreset &preset, MockTrafficProvider &mock, const QuickPresetTarget &target);

} // namespace tolvane
