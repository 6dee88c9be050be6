#pragma once

#include "app/TrayItem.h"
#include "model/CommuteDirection.h"
#include "platform/net/ServerAddresses.h"

#include <QList>
#include <QString>

class QWidget;

namespace tolvane {

class BaseMap;
class Clock;
class CommuteViewModel;
class DevDesignOverrides;
class HttpClient;
class MockTrafficProvider;
class SceneRegistry;
class SettingsStore;
class UpdateChecker;
class ViewEnvironment;

// The identifiers and titles of the program's windows; links open the same identifiers.
namespace SceneIdentifier {
inline const QString preferences = QStringLiteral("preferences");
inline const QString trafficMap = QStringLiteral("traffic-map");
inline const QString feedback = QStringLiteral("feedback");
} // namespace SceneIdentifier

// What the windows' contents are built from: the application's long-lived objects.
struct SceneServices {
    CommuteViewModel &viewModel;
    SettingsStore &settings;
    MockTrafficProvider &mockProvider;
    DevDesignOverrides &designOverrides;
    // The clock the windows tell the time by: the engine's, so that ages and arrivals agree with it.
    Clock &clock;
    // The program's session: the settings window's look-ups and baselines, the developer tools'
    // geocoder and the feedback form send through it.
    HttpClient &http;
    // The routing and geocoding servers start-up read, as the engine has them: the settings
    // window's look-ups and baselines ask them.
    ServerAddresses servers;
    // The program's base map and update checker (none: the plain map ground, no checker).
    BaseMap *baseMap = nullptr;
    UpdateChecker *updater = nullptr;
};

// The content of each window and of the tray's popover, each made in its one function.
QWidget *makePopoverContent(const SceneServices &services, ViewEnvironment *environment);
QWidget *makePreferencesContent(const SceneServices &services, ViewEnvironment *environment);
QWidget *makeTrafficMapContent(const SceneServices &services, ViewEnvironment *environment);
QWidget *makeFeedbackContent(const SceneServices &services, ViewEnvironment *environment);

// The three windows: "preferences" ("Settings", 720 x 560), "traffic-map" ("Traffic Map",
// 600 x 450) and "feedback" ("Send Feedback", sized to its content). `preferencesActions` and
// `mapActions` install the actions of the preferences and traffic-map windows' environments.
void registerScenes(SceneRegistry &registry, const SceneServices &services,
                    std::function<void(ViewEnvironment *)> preferencesActions,
                    std::function<void(ViewEnvironment *)> mapActions = {});

// The tray item's right-click menu: the quick settings' commands, acting through the popover's
// environment (its window actions) and the engine.
QList<TrayMenuItem> trayMenuItems(const SceneServices &services, ViewEnvironment *popoverEnvironment);

namespace TrayMenuText {
inline const QString showCommute = QStringLiteral("Show Commute");
inline const QString toWork = QStringLiteral("to Work");
inline const QString toHome = QStringLiteral("to Home");
} // namespace TrayMenuText

// The name of the tray menu's first entry, which opens the popover: what the popover shows, the
// drive time of `menuBarText` and its direction ("42m to Work"), or "Show Commute" without one.
QString trayOpenEntryText(const QString &menuBarText, CommuteDirection direction);

} // namespace tolvane
