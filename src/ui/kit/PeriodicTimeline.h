#pragma once

#include "platform/async/CancelToken.h"
#include "platform/system/Clock.h"

#include <QDateTime>
#include <QObject>

#include <chrono>

namespace tolvane {

// Ticks every `interval` on a Clock, counted from start(), for views whose texts age ("Updated
// 5m ago"). A tick that is missed (the clock jumped) is skipped, not repeated. The clock must
// outlive the timeline. Main thread only.
class PeriodicTimeline : public QObject {
    Q_OBJECT
public:
    PeriodicTimeline(Clock &clock, std::chrono::milliseconds interval, QObject *parent = nullptr);
    ~PeriodicTimeline() override;

    std::chrono::milliseconds interval() const { return m_interval; }
    bool isRunning() const { return m_running; }

    // (Re)starts the schedule from now; the first tick comes one interval later.
    void start();
    void stop();

signals:
    // The clock's wall time at the tick.
    void tick(QDateTime now);

private:
    QCoro::Task<void> run(CancelToken token, std::chrono::milliseconds interval,
                          std::chrono::milliseconds origin);

    Clock *m_clock;
    std::chrono::milliseconds m_interval;
    CancelToken m_token;
    bool m_running = false;
};

} // namespace tolvane
