#include "widget/CommuteTimelineDriver.h"

namespace tolvane {

CommuteTimelineDriver::CommuteTimelineDriver(CommuteTimelineProvider provider, Clock &clock, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_clock(clock), m_current(m_provider.placeholder())
{}

CommuteTimelineDriver::~CommuteTimelineDriver()
{
    // Lets a suspended wait end before the driver goes.
    if (m_sleepToken)
        m_sleepToken->cancel();
}

void CommuteTimelineDriver::reload()
{
    m_timeline = m_provider.timeline();
    showEntryForNow();
}

void CommuteTimelineDriver::showEntryForNow()
{
    // The last entry whose date has come; after a long sleep of the machine several may have passed.
    const QDateTime now = m_clock.now();
    qsizetype index = 0;
    for (qsizetype i = 1; i < m_timeline.entries.size(); ++i) {
        if (m_timeline.entries.at(i).date <= now)
            index = i;
    }
    if (!m_timeline.entries.isEmpty())
        m_current = m_timeline.entries.at(index);
    emit entryChanged();
    waitForNextEntry();
}

void CommuteTimelineDriver::waitForNextEntry()
{
    if (m_sleepToken) {
        m_sleepToken->cancel();
        m_sleepToken.reset();
    }
    const QDateTime now = m_clock.now();
    for (const CommuteEntry &entry : std::as_const(m_timeline.entries)) {
        if (entry.date > now) {
            m_sleepToken.emplace();
            sleepUntilNext(QPointer<CommuteTimelineDriver>(this), &m_clock,
                           std::chrono::milliseconds(now.msecsTo(entry.date)), *m_sleepToken);
            return;
        }
    }
    // The last entry stays until the next reload: the policy is "never".
}

QCoro::Task<void> CommuteTimelineDriver::sleepUntilNext(QPointer<CommuteTimelineDriver> self, Clock *clock,
                                                        std::chrono::milliseconds duration, CancelToken token)
{
    // Counting on through a suspend of the machine, so an entry due meanwhile shows on waking.
    const bool elapsed = co_await clock->sleepContinuous(duration, token);
    if (!elapsed || !self || token.isCancelled())
        co_return;
    self->showEntryForNow();
}

} // namespace tolvane
