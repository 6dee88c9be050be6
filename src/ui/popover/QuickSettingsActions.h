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

// The direction the menus name and switch from: the one being fetched while a switch is under way,
// else the engine's.
CommuteDirection shownDirection(const CommuteViewModel &viewModel);

// Runs the command's actions in their order, up to but not including the menu's dismissal.
void runQuickSettingsItem(QuickSettingsItem item, CommuteViewModel &viewModel,
                          const QuickSettingsHooks &hooks);

// One command ready for an ordinary menu (the tray icon's context menu): how it is drawn and
// what choosing it does.
struct QuickSettingsCommand {
    QuickSettingsEntry entry;
    std::function<void()> run;
};

// The commands present now, in order, each running its actions on `viewModel` (which must
// outlive them). A menu built from them at each opening offers the popover's quick settings.
QList<QuickSettingsCommand> quickSettingsCommands(CommuteViewModel &viewModel, QuickSettingsHooks hooks);

} // namespace tolvane
