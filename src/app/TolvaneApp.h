#pragma once

#include "app/LaunchArguments.h"
#include "engine/CommuteViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvane {

class AppAppearance;
class AppDelegate;
class AppServices;
class CompositorWatch;
class DevDesignOverrides;
class LocationManager;
class MockTrafficProvider;
class PositionSource;
class SceneRegistry;
class SettingsStore;
class TrayItem;
class ViewEnvironment;
struct SceneServices;

// The subsystems the application object's start-up hands over to, each replaceable (tests record
// the order; parts that are not there yet do nothing).
struct TolvaneAppHooks {
    // Diagnostics, once, with the decided enabled flag. Default: the shared service's configure.
    std::function<void(bool enabled)> configureDiagnostics;
    // The software-update controller's start. Default: nothing.
    std::function<void()> startUpdater;
    // The lifecycle observer's start. Default: nothing.
    std::function<void()> startLifecycleObserver;
    // Renders the screenshots into the folder, then calls `done` with the exit status the run
    // ends with. Default: done at once, with 0.
    std::function<void(const QString &folder, std::function<void(int status)> done)> exportScreenshots;
    // Ends the program with the exit status. Default: the application's exit.
    std::function<void(int status)> terminate;
    // Creates and starts the island controller, its window following the program's compositor watch;
    // the result is kept for the run. Default: none.
    std::function<std::shared_ptr<QObject>(CommuteViewModel &, SettingsStore &, CompositorWatch &)>
        startNotchController;
    // Whether the main screen has a camera housing, for the launch signal. Default: false.
    std::function<bool()> hasNotch;
    // Brings the program to the front. Default: raises and activates its open windows.
    std::function<void()> activate;
    // The engine's position source and dependencies (the engine's clock is the windows' too).
    // Default: the desktop's positioning service and the standard dependencies.
    std::function<std::unique_ptr<PositionSource>()> makePositionSource;
    CommuteEngineDependencies engineDependencies;
    // The program's services, made at start-up: the engine and the windows send through their
    // session (unless `engineDependencies` names another) and the windows draw their base map and
    // show their update checker. None (tests): `engineDependencies.http` is required, the plain
    // map ground, no checker.
    AppServices *services = nullptr;
};

// The application object of the main program: it owns the long-lived objects (the engine, the mock
// provider, the design overrides, the delegate, the windows and the tray item), runs the start-up
// sequence and, once the tray item is up, finishes the wiring. Main thread only.
class TolvaneApp : public QObject {
    Q_OBJECT
public:
    using Hooks = TolvaneAppHooks;

    static inline const QString kPreferencesOpenedLine = QStringLiteral("preferences opened");
    static inline const QString kMapWindowOpenedLine = QStringLiteral("map window opened");
    static inline const QString kFeedbackOpenedLine = QStringLiteral("feedback opened");
    static inline const QString kDeepLinkReceivedLine = QStringLiteral("deep link received");
    static inline const QString kLegacyHistoryFile = QStringLiteral("history.jsonl");

    // Runs the start-up sequence up to the tray icon: diagnostics are configured here when the
    // secrets are already in; the updater and the lifecycle observer start after the icon (at once
    // in an export run, which shows none).
    TolvaneApp(SettingsStore &settings, LaunchArguments launch, Hooks hooks = {}, QObject *parent = nullptr);
    ~TolvaneApp() override;

    // Builds the tray item and the windows' registry and puts the tray item up; its first
    // appearance finishes the wiring. A settings store whose secrets are read later reads them now,
    // in the background, and the wiring (with the first refresh) waits for them.
    void showScenes();

    // Links and reopen from this launch or a later one.
    AppDelegate &delegate() const { return *m_delegate; }
    // A later launch's "reopen": the traffic map when no window of the program is visible.
    void reopen();

    // The owned objects, created on first use.
    CommuteViewModel &viewModel();
    MockTrafficProvider &mockProvider();
    std::shared_ptr<MockTrafficProvider> mockProviderPointer();
    DevDesignOverrides &designOverrides();

    SettingsStore &settings() const { return m_settings; }
    SceneRegistry *scenes() const { return m_scenes.get(); }
    TrayItem *trayItem() const { return m_tray.get(); }
    ViewEnvironment *rootEnvironment() const { return m_rootEnvironment; }
    ViewEnvironment *popoverEnvironment() const { return m_popoverEnvironment; }
    bool hasCheckedFirstLaunch() const { return m_hasCheckedFirstLaunch; }
    bool isCaptureActive() const { return m_launch.captureHero(); }
    QObject *notchController() const { return m_notchController.get(); }

    // The deep-link handler.
    void handleDeepLink(const QString &url);
    // The appearance of `settings.theme` (capture mode: the desktop's), on the palette and every view.
    void applyAppAppearance();
    // Capture mode's hero shot set-up.
    void startCaptureScene();
    // The first appearance of the tray label.
    void onLabelAppeared();

    // The installed window actions of views.
    void openPreferencesFromView();
    void openMapWindowFromView();
    void openFeedbackFromView();

private:
    void start();
    void configureDiagnostics();
    // The updater and the lifecycle observer (with its widget census): neither is needed for the icon.
    void startBackgroundServices();
    // The icon is up and the settings complete: the rest of the start.
    void onTrayShown();
    void applyTaskbarPolicy();
    void refreshLabel();
    void openScene(const QString &identifier);
    void activate();
    void removeLegacyHistoryFile();
    const SceneServices &services();
    // The program's one compositor watch: the tray item's popover and the island follow it.
    CompositorWatch &compositor();

    SettingsStore &m_settings;
    LaunchArguments m_launch;
    Hooks m_hooks;
    AppDelegate *m_delegate;
    bool m_hasCheckedFirstLaunch = false;
    bool m_diagnosticsEnabled = false;
    bool m_diagnosticsConfigured = false;
    bool m_backgroundServicesStarted = false;
    std::shared_ptr<QObject> m_notchController;

    std::unique_ptr<PositionSource> m_positionSource;
    std::unique_ptr<LocationManager> m_locationManager;
    std::unique_ptr<CommuteViewModel> m_viewModel;
    std::shared_ptr<MockTrafficProvider> m_mockProvider;
    std::unique_ptr<DevDesignOverrides> m_designOverrides;
    std::unique_ptr<SceneServices> m_services;
    CompositorWatch *m_compositor = nullptr;

    ViewEnvironment *m_rootEnvironment;
    // Decides the scheme of the palette and of the root environment.
    AppAppearance *m_appearance;
    ViewEnvironment *m_popoverEnvironment;
    std::unique_ptr<SceneRegistry> m_scenes;
    std::unique_ptr<TrayItem> m_tray;
};

} // namespace tolvane
