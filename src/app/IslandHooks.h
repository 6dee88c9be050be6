#pragma once

#include <QObject>

#include <memory>

namespace tolvane {

class AppDelegate;
class BaseMap;
class CommuteViewModel;
class CompositorWatch;
class PowerEvents;
class SettingsStore;
class SystemTimeEvents;

// The island's part of start-up: the controller made and started on the tray label's first
// appearance, whether the island's display has a camera housing (for the launch signal), and the
// way its links come back into the program.
namespace IslandHooks {

std::shared_ptr<QObject> startNotchController(CommuteViewModel &viewModel, SettingsStore &settings,
                                              CompositorWatch &compositor, PowerEvents *powerEvents,
                                              SystemTimeEvents *timeEvents, BaseMap *baseMap);

bool hasNotch();

// The island opens the preferences and the map through "tolvane:" links, as the desktop would
// hand them to the program; inside the program they go straight to `delegate`, installed here.
void routeOwnLinks(AppDelegate &delegate);

// Run before the application object exists: prefers X11 on a Wayland session that has an X
// display beside it, where the island's window can be placed.
void choosePlatform();

} // namespace IslandHooks
} // namespace tolvane
