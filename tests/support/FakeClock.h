#pragma once

#include "platform/system/Clock.h"

#include <QList>

#include <chrono>
#include <coroutine>
#include <vector>

namespace tolvane::test {

// Virtual time. Nothing moves until the test calls advance(); sleepers whose deadline is reached
// resume in deadline order (ties in the order they started), each seeing now() at its own deadline.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds monotonic() const override { return m_monotonic; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token) override;
    QCoro::Task<bool> sleepContinuous(std::chrono::milliseconds duration, CancelToken token) override;

    // Moves wall and monotonic time forward, resuming every sleeper due on the way.
    void advance(std::chrono::milliseconds by);
    // Moves to the earliest pending deadline (if any); returns whether a sleeper was due.
    bool advanceToNextDeadline();
    // Sets the wall clock alone (as a user changing the time would); sleepers are not woken.
    void setNow(const QDateTime &now) { m_now = now.toUTC(); }

    int pendingSleepers() const { return int(m_sleepers.size()); }
    std::optional<std::chrono::milliseconds> nextDeadlineIn() const;
    // Every duration ever asked of sleep / sleepContinuous, in order.
    const QList<std::chrono::milliseconds> &requestedSleeps() const { return m_requested; }
    const QList<bool> &requestedContinuous() const { return m_requestedContinuous; }
    void clearRequestedSleeps()
    {
        m_requested.clear();
        m_requestedContinuous.clear();
    }

    struct Sleeper {
        std::chrono::milliseconds deadline;
        quint64 order;
        std::coroutine_handle<> handle;
        bool *result;
        QMetaObject::Connection cancelConnection;
    };

    // Used by the awaiter.
    void addSleeper(Sleeper sleeper);
    void cancelSleeper(std::coroutine_handle<> handle);
    quint64 nextOrder() { return m_order++; }

private:
    QCoro::Task<bool> doSleep(std::chrono::milliseconds duration, CancelToken token);

    QDateTime m_now;
    std::chrono::milliseconds m_monotonic{1'000'000};
    std::vector<Sleeper> m_sleepers;
    quint64 m_order = 0;
    QList<std::chrono::milliseconds> m_requested;
    QList<bool> m_requestedContinuous;
};

} // namespace tolvane::test
