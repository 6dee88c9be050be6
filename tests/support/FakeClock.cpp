/*
 * Implements virtual time for coroutines: a sleep parks the coroutine's handle in a list, and
 * moving the clock resumes it. A sleep request is logged, then awaited through a small awaiter
 * that either finishes at once or registers a sleeper. That sleeper leaves the list by one of two
 * paths, its deadline or its token's cancellation, and each path writes the result before resuming
 * the handle on the caller's stack.
 */
#include "support/FakeClock.h"

#include <algorithm>

namespace tolvane::test {

namespace {

class FakeSleep {
public:
    FakeSleep(FakeClock &clock, std::chrono::milliseconds duration, CancelToken token)
        : m_clock(clock), m_duration(duration), m_token(std::move(token))
    {
    }

    bool await_ready()
    {
        // Cancellation is tested before the duration, so a zero-length sleep on a cancelled token
        // still yields false.
        if (m_token.isCancelled()) {
            m_result = false;
            return true;
        }
        if (m_duration.count() <= 0) {
            m_result = true;
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        FakeClock *clock = &m_clock;
        // The direct connection resumes the coroutine inside the cancelling call, with no event
        // loop needed.
        auto connection = QObject::connect(m_token.notifier(), &CancelNotifier::cancelled, m_token.notifier(),
                                           [clock, handle] { clock->cancelSleeper(handle); },
                                           Qt::DirectConnection);
        // The result pointer stays valid because this awaiter lives in the suspended coroutine's
        // frame.
        m_clock.addSleeper({m_clock.monotonic() + m_duration, m_clock.nextOrder(), handle, &m_result, connection});
    }

    bool await_resume() const { return m_result; }

private:
    FakeClock &m_clock;
    std::chrono::milliseconds m_duration;
    CancelToken m_token;
    bool m_result = false;
};

} // namespace

FakeClock::FakeClock(QDateTime start) : m_now(start.toUTC()) {}

FakeClock::~FakeClock()
{
    // Frames still asleep are left suspended; their owners must have cancelled them.
    for (auto &sleeper : m_sleepers)
        QObject::disconnect(sleeper.cancelConnection);
}

QCoro::Task<bool> FakeClock::doSleep(std::chrono::milliseconds duration, CancelToken token)
{
    co_return co_await FakeSleep(*this, duration, std::move(token));
}

QCoro::Task<bool> FakeClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    // Logged before the await, so sleeps that finish at once are listed too.
    m_requested.append(duration);
    m_requestedContinuous.append(false);
    return doSleep(duration, std::move(token));
}

QCoro::Task<bool> FakeClock::sleepContinuous(std::chrono::milliseconds duration, CancelToken token)
{
    m_requested.append(duration);
    m_requestedContinuous.append(true);
    return doSleep(duration, std::move(token));
}

void FakeClock::addSleeper(Sleeper sleeper)
{
    m_sleepers.push_back(std::move(sleeper));
}

void FakeClock::cancelSleeper(std::coroutine_handle<> handle)
{
    auto it = std::find_if(m_sleepers.begin(), m_sleepers.end(), [&](const Sleeper &s) { return s.handle == handle; });
    if (it == m_sleepers.end())
        return;
    // Copied and erased before resuming, because the resumed coroutine may sleep again and change
    // the vector under the iterator.
    Sleeper sleeper = *it;
    m_sleepers.erase(it);
    QObject::disconnect(sleeper.cancelConnection);
    *sleeper.result = false;
    sleeper.handle.resume();
}

std::optional<std::chrono::milliseconds> FakeClock::nextDeadlineIn() const
{
    if (m_sleepers.empty())
        return std::nullopt;
    auto it = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
        return std::tie(a.deadline, a.order) < std::tie(b.deadline, b.order);
    });
    return it->deadline - m_monotonic;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_monotonic + by;
    const QDateTime wallTarget = m_now.addMSecs(by.count());
    for (;;) {
        // Searched afresh each round, since a woken coroutine can add or cancel sleepers. With
        // advance(10 s), a loop sleeping 3 s wakes at 3, 6 and 9 s, and its next deadline, 12 s,
        // stays pending.
        auto it = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
            return std::tie(a.deadline, a.order) < std::tie(b.deadline, b.order);
        });
        if (it == m_sleepers.end() || it->deadline > target)
            break;
        Sleeper sleeper = *it;
        m_sleepers.erase(it);
        QObject::disconnect(sleeper.cancelConnection);
        // The wall clock moves first, as the step is measured from the old monotonic time.
        m_now = m_now.addMSecs((sleeper.deadline - m_monotonic).count());
        m_monotonic = sleeper.deadline;
        *sleeper.result = true;
        sleeper.handle.resume();
    }
    m_monotonic = target;
    m_now = wallTarget;
}

bool FakeClock::advanceToNextDeadline()
{
    const auto next = nextDeadlineIn();
    if (!next)
        return false;
    advance(*next);
    return true;
}

} // namespace tolvane::test
