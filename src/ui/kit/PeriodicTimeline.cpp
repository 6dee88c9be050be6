#include "ui/kit/PeriodicTimeline.h"

#include <algorithm>

namespace tolvane {

PeriodicTimeline::PeriodicTimeline(Clock &clock, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_clock(&clock), m_interval(std::max(interval, std::chrono::milliseconds(1)))
{}

PeriodicTimeline::~PeriodicTimeline()
{
    // The suspended loop resumes inside cancel() and ends without touching this object.
    m_token.cancel();
}

void PeriodicTimeline::start()
{
    stop();
    m_token = CancelToken();
    m_running = true;
    run(m_token, m_interval, m_clock->monotonic());
}

void PeriodicTimeline::stop()
{
    m_running = false;
    m_token.cancel();
}

QCoro::Task<void> PeriodicTimeline::run(CancelToken token, std::chrono::milliseconds interval,
                                        std::chrono::milliseconds origin)
{
    Clock &clock = *m_clock;
    for (;;) {
        const auto now = clock.monotonic();
        const auto next = origin + ((now - origin) / interval + 1) * interval;
        if (!co_await clock.sleep(next - now, token)) {
            co_return;
        }
        // A slot may delete this timeline: after the signal only locals are used, and the
        // destructor's cancellation ends the loop at the next sleep.
        emit tick(clock.now());
    }
}

} // namespace tolvane
