#pragma once

// The engine objects an island test needs, on a fake clock and a fake position source, with the
// mock provider's result at hand.

#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"
#include "ui/island/NotchGeometry.h"

#include <memory>

namespace tolvane::test {

// A laptop display without a camera housing, under a 26-point top panel.
inline NotchMetrics plainDisplay()
{
    ScreenInfo screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.availableGeometry = screen.frame.adjusted(0, 26, 0, 0);
    return NotchGeometry::metrics(screen);
}

struct IslandEngine : EngineFixture {
    std::shared_ptr<MockTrafficProvider> provider;

    explicit IslandEngine(QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC))
        : EngineFixture(start)
    {
        placeCommute();
        provider = std::make_shared<MockTrafficProvider>(clock);
        startEngine(provider);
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
