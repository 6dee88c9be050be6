#pragma once

#include "platform/system/Clock.h"
#include "ui/popover/QuickSettingsPresenter.h"

#include <functional>

namespace tolvane {

class CommuteViewModel;

// What the quick-settings commands reach besides the engine: the two windows, the application's
// termination and the real clock that stamps a direction override.
struct QuickSettingsHooks {
    std::function<void()> openPreferencesWindow;
    std::function<void()> openFeedbackWindow;
    // Asks the application to terminate; the application's quit when empty.
    std::function<void()> terminate;
    Clock *clock = nullptr; // the real clock when none
};

// Runs the command's actions in their order, up to but not including the menu's dismissal.
void runQuickSettingsItem(QuickSettingsItem item, CommuteViewModel &viewModel,
                          const QuickSettingsHooks &hooks);

} // namespace tolvane
