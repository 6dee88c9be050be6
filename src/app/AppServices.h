#pragma once

#include "diagnostics/AppUpdater.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "ui/maps/BaseMap.h"

namespace tolvane {

class Clock;
class SettingsStore;
class UserDefaults;

// The program's long-lived services, made once at start-up and handed to whatever uses them: the
// one URL-loading session (the engine's providers, the look-ups of the settings window and the
// developer tools, the tile cache, the update checker, analytics and feedback all send through it),
// the tile cache, the base map the route maps draw, the update checker, and the defaults the
// screenshot export starts from. The base map draws nothing until start-up makes it follow the
// settings (or sets the sample map). Main thread; it goes after everything it was handed to.
class AppServices {
public:
    AppServices(UserDefaults &defaults, SettingsStore &settings, Clock &clock, QString tileDirectory);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    UserDefaults &defaults;
    HttpClient http;
    TileCache tileCache;
    BaseMap baseMap;
    AppUpdater updater;
};

} // namespace tolvane
