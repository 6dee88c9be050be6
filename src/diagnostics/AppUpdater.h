#pragma once

#include "diagnostics/UpdaterDiagnosticsDelegate.h"
#include "platform/net/UpdateChecker.h"

#include <memory>

namespace tolvane {

class Clock;
class HttpClient;
class SettingsStore;
class UserDefaults;

// The program's software-update controller: the update checker with the diagnostics delegate,
// built from the bundle's feed address over the program's session. Start-up makes the one
// instance without starting it, starts it later and hands it to what shows it.
class AppUpdater {
public:
    // The beta switch is read from `settings` at every check; `defaults` keep the checker's state.
    AppUpdater(HttpClient &http, UserDefaults &defaults, SettingsStore &settings, Clock &clock);
    ~AppUpdater();

    AppUpdater(const AppUpdater &) = delete;
    AppUpdater &operator=(const AppUpdater &) = delete;

    UpdaterDiagnosticsDelegate &delegate() { return *m_delegate; }
    UpdateChecker &controller() { return *m_controller; }

private:
    std::unique_ptr<UpdaterDiagnosticsDelegate> m_delegate;
    std::unique_ptr<UpdateChecker> m_controller;
};

} // namespace tolvane
