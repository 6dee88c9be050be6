#include "app/AppServices.h"

#include "logging/ProductAnalytics.h"

namespace tolvane {

AppServices::AppServices(UserDefaults &defaults, SettingsStore &settings, Clock &clock, QString tileDirectory)
    : defaults(defaults), tileCache(http, std::move(tileDirectory), clock),
      updater(http, defaults, settings, clock)
{
    ProductAnalytics::setHttpClient(&http);
}

AppServices::~AppServices()
{
    // The analytics client sends through the session: it closes before the session goes.
    ProductAnalytics::setHttpClient(nullptr);
}

} // namespace tolvane
