#pragma once

// The engine objects an island test needs, on a fake clock and a fake position source, with the
// mock provider's result at hand.

#include "engine/CommuteViewModel.h"
#include "platform/storage/UserDefaults.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"

#include <QTemporaryDir>

#include <memory>

namespace tolvane::test {

struct IslandEngine {
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsStore> settings;
    FakePositionSource positions;
    std::unique_ptr<LocationManager> location;
    std::shared_ptr<MockTrafficProvider> provider;
    std::unique_ptr<CommuteViewModel> vm;

    explicit IslandEngine(QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC)) : clock(start)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
        settings = std::make_unique<SettingsStore>(*defaults, clock);
        settings->setHomeCoordinate(Coordinate{42.0, -83.0});
        settings->setWorkCoordinate(Coordinate{42.3, -83.2});
        location = std::make_unique<LocationManager>(positions, clock);
        provider = std::make_shared<MockTrafficProvider>(clock);
        CommuteEngineDependencies deps;
        deps.clock = &clock;
        deps.providerFactory = [this](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
            return provider;
        };
        vm = std::make_unique<CommuteViewModel>(*settings, *location, provider, nullptr, deps);
    }
    ~IslandEngine()
    {
        vm.reset();
        location.reset();
        settings.reset();
    }

    // A result of `travelMinutes` against a `normalMinutes` free flow, with its mood.
    void showResult(double travelMinutes, double normalMinutes, int failures = 0)
    {
        provider->setTravelTimeMinutes(travelMinutes);
        provider->setNormalTimeMinutes(normalMinutes);
        vm->applyForcedState({.currentResult = provider->makeResult(), .consecutiveFailures = failures});
        vm->updateMood();
    }
};

} // namespace tolvane::test
