#include "platform/system/SystemTimeEvents.h"

#include "model/LocalTime.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <algorithm>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tolvane {

LocalSystemTimeEvents::LocalSystemTimeEvents(QObject *parent) : SystemTimeEvents(parent)
{
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        emit dayChanged();
        armMidnight();
    });
    armMidnight();

    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0 && !armClockWatch()) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0) {
        auto *notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &LocalSystemTimeEvents::onClockNotice);
    }
}

LocalSystemTimeEvents::~LocalSystemTimeEvents()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LocalSystemTimeEvents::armClockWatch()
{
    // An absolute expiry far ahead that never comes; setting the clock cancels it, which is the notice.
    itimerspec spec{};
    spec.it_value.tv_sec = std::time(nullptr) + 10L * 365 * 24 * 3600;
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void LocalSystemTimeEvents::onClockNotice()
{
    std::uint64_t expirations = 0;
    const ssize_t read = ::read(m_fd, &expirations, sizeof expirations);
    const bool set = read < 0 && errno == ECANCELED;
    if (read < 0 && errno == EAGAIN)
        return;
    armClockWatch();
    if (set) {
        armMidnight();
        emit clockChanged();
    }
}

void LocalSystemTimeEvents::armMidnight()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A midnight skipped by a clock change resolves to the first instant of that day.
    const QDateTime midnight = makeLocalDateTime(now.date().addDays(1), QTime(0, 0));
    // A second past, so the new day has surely begun; never less than a second away.
    const qint64 wait = std::max<qint64>(now.msecsTo(midnight) + 1000, 1000);
    m_midnight.start(std::chrono::milliseconds(wait));
}

} // namespace tolvane
