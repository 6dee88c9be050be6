#include "diagnostics/AppUpdater.h"

#include "settings/SettingsStore.h"

#include <QPointer>

namespace tolvane {

AppUpdater::AppUpdater(HttpClient &http, UserDefaults &defaults, SettingsStore &settings, Clock &clock)
    : m_delegate(
          std::make_unique<UpdaterDiagnosticsDelegate>([settings = QPointer<SettingsStore>(&settings)] {
              return settings && settings->betaUpdatesEnabled();
          })),
      m_controller(std::make_unique<UpdateChecker>(UpdateChecker::bundleConfiguration(), http, clock,
                                                   defaults, m_delegate.get()))
{}

AppUpdater::~AppUpdater()
{
    // The checker reports to the delegate until it goes.
    m_controller.reset();
}

} // namespace tolvane
