#pragma once

#include "diagnostics/DiagnosticsService.h"

namespace tolvane {

// Reaches the parts of the shared DiagnosticsService that only start-up and the consent switch
// change, so tests can set them without the analytics side effects.
struct DiagnosticsServiceTesting {
    static void setEnabled(bool enabled) { DiagnosticsService::shared().setEnabledFlag(enabled); }
    static void recordLaunchTime() { DiagnosticsService::shared().recordLaunchTime(); }
    static void setClock(Clock &clock) { DiagnosticsService::shared().setClock(clock); }
};

} // namespace tolvane
