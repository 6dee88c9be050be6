#pragma once

// An engine with the mock provider's sample commute for the traffic-map window's tests and sheet.

#include "engine/CommuteViewModel.h"
#include "model/TrafficMood.h"
#include "platform/storage/UserDefaults.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"

#include <QTemporaryDir>

#include <memory>

namespace tolvane::test {

struct TrafficMapFixture {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(13, 20), Qt::UTC)};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsStore> settings;
    FakePositionSource positions;
    std::unique_ptr<LocationManager> location;
    std::shared_ptr<MockTrafficProvider> mock;
    std::unique_ptr<CommuteViewModel> vm;

    // `provider` is the engine's provider (the mock when none).
    explicit TrafficMapFixture(std::shared_ptr<TrafficProvider> provider = nullptr)
    {
        setPinnedPhraseIndex(0);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.plist"));
        settings = std::make_unique<SettingsStore>(*defaults, clock);
        location = std::make_unique<LocationManager>(positions, clock);
        mock = std::make_shared<MockTrafficProvider>(clock);
        // A repeatable congestion walk.
        mock->setRandomSource([state = quint32(7)](double low, double high) mutable {
            state = state * 1664525u + 1013904223u;
            return low + (high - low) * double(state >> 8) / double(1u << 24);
        });
        if (!provider)
            provider = mock;
        CommuteEngineDependencies deps;
        deps.clock = &clock;
        deps.providerFactory = [provider](const SettingsStore &) { return provider; };
        vm = std::make_unique<CommuteViewModel>(*settings, *location, provider, nullptr, deps);
        const QList<Coordinate> &line = MockTrafficProvider::samplePolyline();
        settings->setHomeCoordinate(line.first());
        settings->setWorkCoordinate(line.last());
    }

    ~TrafficMapFixture()
    {
        vm.reset();
        location.reset();
        settings.reset();
        setPinnedPhraseIndex(std::nullopt);
    }

    // The sample commute: 38 minutes against 25, congestion, three incidents up to severe, and two
    // alternatives 6 and 12 minutes slower; updated three minutes ago.
    void showSampleCommute(int incidents = 3)
    {
        mock->setTravelTimeMinutes(38);
        mock->setNormalTimeMinutes(25);
        mock->setIncludeCongestion(true);
        mock->setIncludeIncidents(incidents > 0);
        mock->setIncidentCount(incidents);
        mock->setMaxSeverity(IncidentSeverity::severe);
        mock->setAlternateRouteCount(2);
        mock->setAlternateDelayMinutes(6);
        mock->setLastUpdatedMinutesAgo(3);
        const RouteResult result = mock->makeResult();
        vm->applyForcedState(
            {.currentResult = result, .consecutiveFailures = 0, .lastUpdated = result.fetchedAt});
        vm->updateMood();
    }

    const QList<Route> &routes() const { return vm->currentResult()->routes; }
};

} // namespace tolvane::test
