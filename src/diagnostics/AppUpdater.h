#pragma once

#include "diagnostics/UpdaterDiagnosticsDelegate.h"
#include "platform/net/UpdateChecker.h"

#include <memory>

namespace tolvane {

class HttpClient;

// The program's one software-update controller: the update checker with the diagnostics delegate,
// built from the bundle's feed address. Created without starting; the start-up starts it.
class AppUpdater {
public:
    // Created on first use (main thread) and kept until the process ends.
    static AppUpdater &shared();

    AppUpdater(const AppUpdater &) = delete;
    AppUpdater &operator=(const AppUpdater &) = delete;

    UpdaterDiagnosticsDelegate &delegate() { return *m_delegate; }
    UpdateChecker &controller() { return *m_controller; }

private:
    AppUpdater();

    std::unique_ptr<UpdaterDiagnosticsDelegate> m_delegate;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<UpdateChecker> m_controller;
};

} // namespace tolvane
