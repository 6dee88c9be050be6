#pragma once

#include "engine/PollTrigger.h"
#include "platform/async/CancelToken.h"
#include "platform/system/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvane {

class PowerEvents;

// Runs the poll loop: one refresh per pass, then a sleep for the current polling interval
// (longer after repeated failures), cut short whenever a poll is requested. Pauses while the
// machine or its displays sleep and polls at once on wake. Main thread only.
class PollScheduler : public QObject {
    Q_OBJECT
public:
    // One refresh; true when the pass did not fail. The token is cancelled by stop().
    using PollAction = std::function<QCoro::Task<bool>(PollTrigger, CancelToken)>;
    // The polling interval in seconds, read after every refresh.
    using IntervalSource = std::function<double()>;

    PollScheduler(IntervalSource pollingInterval, PollAction onPoll, Clock &clock = Clock::system(),
                  PowerEvents *powerEvents = nullptr, QObject *parent = nullptr);
    ~PollScheduler() override;

    void start();
    void stop();
    // Queues `trigger` unless one is queued already, and cuts the current sleep short on the next
    // event-loop turn, so every request of one turn makes a single poll with the first trigger.
    void requestPoll(PollTrigger trigger);

    bool isRunning() const { return m_loopToken.has_value(); }
    bool isPaused() const { return m_isPaused; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    std::optional<PollTrigger> queuedTrigger() const { return m_queuedTrigger; }

    void pause(const QString &reason);
    void resume(PollTrigger trigger, const QString &reason);

    static constexpr double kPausedSleepSeconds = 86'400;

private:
    static QCoro::Task<void> loop(QPointer<PollScheduler> self, CancelToken loopToken);
    static QCoro::Task<void> iterate(QPointer<PollScheduler> self, CancelToken loopToken);
    static QCoro::Task<void> interruptibleSleep(QPointer<PollScheduler> self, double seconds,
                                                CancelToken loopToken);
    void cancelSleep();
    void wakeLater();
    void notePollScheduled(PollTrigger trigger);
    void noteBackoff(int failures, double interval);
    void notePauseChange(const QString &message, const QString &reason);

    IntervalSource m_pollingInterval;
    PollAction m_onPoll;
    Clock &m_clock;
    std::optional<CancelToken> m_loopToken;
    std::optional<CancelToken> m_sleepToken;
    std::optional<QCoro::Task<void>> m_loopTask;
    std::optional<PollTrigger> m_queuedTrigger;
    bool m_isPaused = false;
    bool m_wakePending = false;
    int m_consecutiveFailures = 0;
};

} // namespace tolvane
