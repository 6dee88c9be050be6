#pragma once

// For the application tests only: they link the application shell.
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"

#include <memory>

namespace tolvane::test {

// The program with its scenes up, a commute of `minutes` minutes from the mock provider on a fake
// clock, and no polling: its tray item is put up as the program's own start-up does it.
struct TrayTestProgram {
    FakeClock clock;
    UserDefaults defaults;
    SettingsStore settings;
    HttpClient http;
    std::unique_ptr<TolvaneApp> app;

    explicit TrayTestProgram(const QString &folder, double minutes = 42)
        : defaults(folder + QStringLiteral("/defaults.plist")), settings(defaults, clock)
    {
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [](bool) {};
        hooks.makePositionSource = [] { return std::make_unique<FakePositionSource>(); };
        hooks.engineDependencies.clock = &clock;
        hooks.engineDependencies.providerFactory = [this](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>(clock);
        };
        app = std::make_unique<TolvaneApp>(settings, LaunchArguments{}, hooks);
        app->showScenes();
        app->viewModel().stopPolling();
        showMinutes(minutes);
    }

    void showMinutes(double minutes)
    {
        MockTrafficProvider &mock = app->mockProvider();
        mock.setTravelTimeMinutes(minutes);
        app->viewModel().applyForcedState({.currentResult = mock.makeResult()});
        app->viewModel().updateMood();
    }

    TrayItem &tray() { return *app->trayItem(); }
    QString label() { return app->viewModel().menuBarLabelText(); }
};

} // namespace tolvane::test
