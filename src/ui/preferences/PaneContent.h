#pragma once

#include "ui/preferences/SettingsPane.h"

class QWidget;

namespace tolvane {

class CommuteViewModel;
class DevDesignOverrides;
class MockTrafficProvider;
class PreferencesViewModel;
class SettingsStore;
class ViewEnvironment;

// What the preferences window hands to its panes.
struct PaneServices {
    SettingsStore &settings;
    PreferencesViewModel &viewModel;
    // The engine's view model, the developer tools' mock provider and design overrides; any may be
    // absent (the developer pane then shows nothing).
    CommuteViewModel *commuteViewModel = nullptr;
    MockTrafficProvider *mockProvider = nullptr;
    DevDesignOverrides *designOverrides = nullptr;
    // The window's environment (the pane also finds it through the widget tree once placed).
    ViewEnvironment *environment = nullptr;
};

// The detail of `pane`, made afresh each time the window shows it; the caller owns it. A pane
// without a view of its own yet is an empty form under the window's title of the pane.
QWidget *makePaneContent(SettingsPane pane, const PaneServices &services);

} // namespace tolvane
