#pragma once

#include "platform/async/CancelToken.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

namespace tolvane {

// The one source of time for every component that reads the time or waits, so tests run on
// virtual time (see FakeClock in tests/support).
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock now, in UTC.
    virtual QDateTime now() const = 0;

    // A steadily increasing count since some fixed start; for measuring elapsed time.
    virtual std::chrono::milliseconds monotonic() const = 0;

    // Suspends for `duration`. True when the time passed, false when `token` was cancelled first
    // (at once when it is already cancelled). A zero or negative duration resumes at once.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token) = 0;

    // Like sleep, but the time keeps counting while the machine is suspended.
    virtual QCoro::Task<bool> sleepContinuous(std::chrono::milliseconds duration, CancelToken token);

    // The real clock of the process.
    static Clock &system();
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    std::chrono::milliseconds monotonic() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token) override;
    QCoro::Task<bool> sleepContinuous(std::chrono::milliseconds duration, CancelToken token) override;
};

} // namespace tolvane
