#pragma once

// The engine on fakes, as the engine's and the views' tests build it: a defaults file in a
// temporary folder, a fake clock, the settings over both, a fake position source with the location
// service, and the view model over the provider the test chooses.

#include "engine/CommuteViewModel.h"
#include "platform/storage/UserDefaults.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"

#include <QTemporaryDir>

#include <memory>

namespace tolvane::test {

// The places most tests drive between.
inline constexpr Coordinate kFixtureHome{42.0, -83.0};
inline constexpr Coordinate kFixtureWork{42.3, -83.2};

struct EngineFixture {
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsStore> settings;
    FakePositionSource positions;
    std::unique_ptr<LocationManager> location;
    std::unique_ptr<CommuteViewModel> vm;

    // The settings and the location service; the engine comes with startEngine().
    explicit EngineFixture(const QDateTime &start) : clock(start)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
        settings = std::make_unique<SettingsStore>(*defaults, clock);
        location = std::make_unique<LocationManager>(positions, clock);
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

    void placeCommute(const Coordinate &home = kFixtureHome, const Coordinate &work = kFixtureWork)
    {
        settings->setHomeCoordinate(home);
        settings->setWorkCoordinate(work);
    }

    // The view model over `provider` on the fake clock. Without a factory of its own, the settings'
    // changes rebuild `provider` itself, so a credentials change keeps the test's provider.
    void startEngine(std::shared_ptr<TrafficProvider> provider,
                     CommuteViewModel::ProviderFactory factory = {})
    {
        CommuteEngineDependencies deps;
        deps.clock = &clock;
        deps.providerFactory =
            factory ? std::move(factory)
                    : CommuteViewModel::ProviderFactory(
                          [provider](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
                              return provider;
                          });
        vm = std::make_unique<CommuteViewModel>(*settings, *location, std::move(provider), nullptr, deps);
    }
};

} // namespace tolvane::test
