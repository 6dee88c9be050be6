#pragma once

// An engine with the mock provider's sample commute for the traffic-map window's tests and sheet.

#include "model/TrafficMood.h"
#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"

#include <memory>

namespace tolvane::test {

struct TrafficMapFixture : EngineFixture {
    std::shared_ptr<MockTrafficProvider> mock;

    // `provider` is the engine's provider (the mock when none).
    explicit TrafficMapFixture(std::shared_ptr<TrafficProvider> provider = nullptr)
        : EngineFixture(QDateTime(QDate(2025, 3, 4), QTime(13, 20), Qt::UTC))
    {
        setPinnedPhraseIndex(0);
        mock = std::make_shared<MockTrafficProvider>(clock);
        // A repeatable congestion walk.
        mock->setRandomSource([state = quint32(7)](double low, double high) mutable {
            state = state * 1664525u + 1013904223u;
            return low + (high - low) * double(state >> 8) / double(1u << 24);
        });
        startEngine(provider ? provider : mock);
        const QList<Coordinate> &line = MockTrafficProvider::samplePolyline();
        placeCommute(line.first(), line.last());
    }

    ~TrafficMapFixture()
    {
        vm.reset();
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
