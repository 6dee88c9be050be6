/*
 * Drives a repeating refresh as a coroutine: each pass takes the queued trigger, or a scheduled
 * one when none waits, awaits the refresh callback, updates the failure count and sleeps. Requests
 * and wake notices don't refresh by themselves; they queue a trigger and cut the sleep short, so
 * refreshes of one loop don't overlap. One token ends the loop and is handed to the refresh,
 * another ends just the current sleep. The coroutines hold a weak pointer, to be checked after a
 * suspension because the scheduler may be gone by then.
 */
#include "engine/PollScheduler.h"

#include "logging/AnalyticsEvents.h"
#include "logging/Bucket.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/PowerEvents.h"

#include <cmath>

namespace tolvane {

namespace {

std::chrono::milliseconds toMilliseconds(double seconds)
{
    // NaN, infinity, zero and negative values give no wait, which also keeps non-finite numbers
    // out of the integer conversion; 1.5 becomes 1500 ms.
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

PollScheduler::PollScheduler(IntervalSource pollingInterval, PollAction onPoll, Clock &clock,
                             PowerEvents *powerEvents, QObject *parent)
    : QObject(parent), m_pollingInterval(std::move(pollingInterval)), m_onPoll(std::move(onPoll)),
      m_clock(clock)
{
    if (powerEvents) {
        connect(powerEvents, &PowerEvents::willSleep, this, [this] { pause(QStringLiteral("sleep")); });
        connect(powerEvents, &PowerEvents::didWake, this,
                [this] { resume(PollTrigger::wake, QStringLiteral("wake")); });
        connect(powerEvents, &PowerEvents::screensDidSleep, this,
                [this] { pause(QStringLiteral("screens_sleep")); });
        connect(powerEvents, &PowerEvents::screensDidWake, this,
                [this] { resume(PollTrigger::screensWake, QStringLiteral("screens_wake")); });
    }
}

PollScheduler::~PollScheduler()
{
    // Cancelling lets the loop and its refresh finish while this object is still whole.
    stop();
}

void PollScheduler::start()
{
    // Ends a previous loop first, so two never run side by side. The pause flag and the failure
    // count carry over to the new loop.
    stop();
    m_queuedTrigger = PollTrigger::started;
    CancelToken token;
    m_loopToken = token;
    m_loopTask.emplace(loop(QPointer<PollScheduler>(this), token));
}

void PollScheduler::stop()
{
    // The loop token goes first: a loop woken by its sleep ending then finds itself cancelled and
    // leaves, where cancelling the sleep first would let it begin another pass.
    if (m_loopToken) {
        const CancelToken token = *m_loopToken;
        m_loopToken.reset();
        token.cancel();
    }
    m_loopTask.reset();
    cancelSleep();
}

void PollScheduler::requestPoll(PollTrigger trigger)
{
    if (!m_queuedTrigger)
        m_queuedTrigger = trigger;
    wakeLater();
}

void PollScheduler::wakeLater()
{
    // A cancelled sleep resumes the loop inside the cancelling call, which would take this
    // trigger before a second request of the same turn could be merged into it.
    if (m_wakePending)
        return;
    m_wakePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePending = false;
            // Nothing to do when the loop took the trigger meanwhile (or was restarted).
            if (m_queuedTrigger)
                cancelSleep();
        },
        Qt::QueuedConnection);
}

void PollScheduler::cancelSleep()
{
    // The member is cleared before the cancel because the loop may resume inside that call and
    // store the token of its next sleep, which a later reset would wipe out.
    if (m_sleepToken) {
        const CancelToken token = *m_sleepToken;
        m_sleepToken.reset();
        token.cancel();
    }
}

void PollScheduler::pause(const QString &reason)
{
    if (m_isPaused)
        return;
    // Set before the sleep is cancelled, since the loop can resume within that call and would poll
    // if it still saw the flag unset.
    m_isPaused = true;
    notePauseChange(QStringLiteral("poll scheduler paused"), reason);
    cancelSleep();
}

void PollScheduler::resume(PollTrigger trigger, const QString &reason)
{
    if (!m_isPaused)
        return;
    m_isPaused = false;
    notePauseChange(QStringLiteral("poll scheduler resumed"), reason);
    // A trigger queued before or during the pause wins over the wake trigger.
    if (!m_queuedTrigger)
        m_queuedTrigger = trigger;
    wakeLater();
}

void PollScheduler::notePollScheduled(PollTrigger trigger)
{
    DiagnosticsService::shared().breadcrumb(
        QStringLiteral("poll scheduled"), LogLevel::info, LogCategory::polling,
        {{QStringLiteral("trigger"), LoggableValue::publicValue(rawValue(trigger))}});
}

void PollScheduler::noteBackoff(int failures, double interval)
{
    // Fractions are dropped for the log, so 90.5 is written as 90.
    const qint64 seconds = std::isfinite(interval) ? qint64(std::trunc(interval)) : 0;
    DiagnosticsService::shared().log(
        QStringLiteral("poll backoff triggered"), LogLevel::warning, LogCategory::polling,
        {{QStringLiteral("consecutive_failures"), LoggableValue::publicValue(QString::number(failures))},
         {QStringLiteral("next_interval_seconds"), LoggableValue::publicValue(QString::number(seconds))}});
    DiagnosticsService::shared().signal(
        AnalyticsEvent::pollBackoffTriggered,
        {{QStringLiteral("consecutive_failures"), Bucket::consecutiveFailures(failures)}});
}

void PollScheduler::notePauseChange(const QString &message, const QString &reason)
{
    DiagnosticsService::shared().breadcrumb(message, LogLevel::info, LogCategory::polling,
                                            {{QStringLiteral("reason"), LoggableValue::publicValue(reason)}});
}

QCoro::Task<void> PollScheduler::loop(QPointer<PollScheduler> self, CancelToken loopToken)
{
    while (!loopToken.isCancelled() && self)
        co_await iterate(self, loopToken);
}

QCoro::Task<void> PollScheduler::iterate(QPointer<PollScheduler> self, CancelToken loopToken)
{
    // No self check is needed here, as the loop tests it right before the call. A request made
    // during a pause ends this sleep, but the next pass sleeps again and leaves the trigger queued
    // for the resume.
    if (self->m_isPaused) {
        co_await interruptibleSleep(self, kPausedSleepSeconds, loopToken);
        co_return;
    }
    const PollTrigger trigger = self->m_queuedTrigger.value_or(PollTrigger::scheduled);
    // Cleared before the refresh, so a request arriving while it runs is kept for the next pass.
    self->m_queuedTrigger.reset();
    self->notePollScheduled(trigger);

    const bool ok = co_await self->m_onPoll(trigger, loopToken);
    // A stopped pass counts neither as success nor as failure.
    if (!self || loopToken.isCancelled())
        co_return;

    self->m_consecutiveFailures = ok ? 0 : self->m_consecutiveFailures + 1;
    double interval = self->m_pollingInterval ? self->m_pollingInterval() : 60.0;
    const int failures = self->m_consecutiveFailures;
    // With a 60-second interval, one failure still waits 60, the second waits 120, the third 180,
    // the fourth and all later ones 240.
    if (failures >= 2) {
        interval *= failures < 5 ? failures : 4;
        self->noteBackoff(failures, interval);
    }
    if (!self->m_queuedTrigger)
        co_await interruptibleSleep(self, interval, loopToken);
}

QCoro::Task<void> PollScheduler::interruptibleSleep(QPointer<PollScheduler> self, double seconds,
                                                    CancelToken loopToken)
{
    CancelToken sleepToken;
    self->m_sleepToken = sleepToken;
    // Stopping the loop ends its sleep too.
    QObject guard;
    loopToken.onCancel(&guard, [sleepToken] { sleepToken.cancel(); });
    Clock &clock = self->m_clock;
    co_await clock.sleepContinuous(toMilliseconds(seconds), sleepToken);
    // A restarted loop may have stored its own sleep token by now, so this clears the member only
    // while it still holds this sleep's token.
    if (self && self->m_sleepToken && *self->m_sleepToken == sleepToken)
        self->m_sleepToken.reset();
}

} // namespace tolvane
