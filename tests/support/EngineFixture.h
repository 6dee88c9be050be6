#pragma once

// The engine on fakes, as the engine's and the views' tests build it: a defaults file in a
// temporary folder, a fake clock, the settings over both and a fake secret store, a fake position
// source with the location service, and the view model over the provider the test chooses.

#include "engine/CommuteViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/UserDefaults.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/FakeSecretStore.h"

#include <QTemporaryDir>

#include <memory>

namespace tolvane::test {

// The places most tests drive between.
inline constexpr Coordinate kFixtureHome{42.0, -83.0};
inline constexpr Coordinate kFixtureWork{42.3, -83.2};

// Where a test needs the fixture's world made otherwise.
struct EngineWorld {
    // The program's container folder inside the temporary folder, named before the settings load
    // (they clean up and export there).
    bool containerInFolder = false;
    // The location service made on first use of locationManager(), so the test can set the
    // position source's status first.
    bool locationOnDemand = false;
};

// What some engines are given besides the fake clock.
struct EngineExtras {
    HttpClient *http = nullptr;                // the fixture's session when none
    CommuteHistoryRecorder *history = nullptr; // nothing recorded when none
};

struct EngineFixture {
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<UserDefaults> defaults;
    FakeSecretStore secrets;
    std::unique_ptr<SettingsStore> settings;
    FakePositionSource positions;
    std::unique_ptr<LocationManager> location;
    // The session the engine's standard providers send through, as the program's start-up hands it.
    HttpClient http;
    std::unique_ptr<CommuteViewModel> vm;

    // The settings and the location service; the engine comes with startEngine(). The start is
    // the fake clock's own: a Monday in the morning window.
    explicit EngineFixture(const QDateTime &start = QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC),
                           EngineWorld world = {})
        : clock(start)
    {
        if (world.containerInFolder)
            qputenv(AppGroupContainer::kOverrideVariable, dir.filePath(QStringLiteral("container")).toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
        settings = std::make_unique<SettingsStore>(*defaults, secrets, clock);
        if (!world.locationOnDemand)
            locationManager();
    }

    ~EngineFixture()
    {
        // The engine listens to the settings and the location service: it goes first.
        vm.reset();
        location.reset();
        settings.reset();
    }

    EngineFixture(const EngineFixture &) = delete;
    EngineFixture &operator=(const EngineFixture &) = delete;

    LocationManager *locationManager()
    {
        if (!location)
            location = std::make_unique<LocationManager>(positions, clock);
        return location.get();
    }

    void placeCommute(const Coordinate &home = kFixtureHome, const Coordinate &work = kFixtureWork)
    {
        settings->setHomeCoordinate(home);
        settings->setWorkCoordinate(work);
    }

    // The view model over `provider` on the fake clock. Without a factory of its own, the settings'
    // changes rebuild `provider` itself, so a credentials change keeps the test's provider; without
    // a provider either, the engine makes the standard provider for the settings, as the program's.
    void startEngine(std::shared_ptr<TrafficProvider> provider,
                     CommuteViewModel::ProviderFactory factory = {}, EngineExtras extras = {})
    {
        CommuteEngineDependencies deps;
        deps.clock = &clock;
        deps.http = extras.http ? extras.http : &http;
        if (factory)
            deps.providerFactory = std::move(factory);
        else if (provider)
            deps.providerFactory = [provider](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
                return provider;
            };
        vm = std::make_unique<CommuteViewModel>(*settings, *locationManager(), std::move(provider),
                                                extras.history, std::move(deps));
    }
};

} // namespace tolvane::test
