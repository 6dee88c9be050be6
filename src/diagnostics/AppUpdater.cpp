#include "diagnostics/AppUpdater.h"

#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/Clock.h"

namespace tolvane {

AppUpdater &AppUpdater::shared()
{
    // Deliberately never destroyed: the checker lives as long as the process.
    static AppUpdater *instance = new AppUpdater();
    return *instance;
}

AppUpdater::AppUpdater()
    : m_delegate(std::make_unique<UpdaterDiagnosticsDelegate>()), m_http(std::make_unique<HttpClient>()),
      m_controller(std::make_unique<UpdateChecker>(UpdateChecker::bundleConfiguration(), *m_http,
                                                   Clock::system(), UserDefaults::standard(),
                                                   m_delegate.get()))
{}

} // namespace tolvane
