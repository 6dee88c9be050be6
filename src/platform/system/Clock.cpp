#include "platform/system/Clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <coroutine>
#include <memory>

namespace tolvane {

namespace {

// Resumes the awaiting coroutine when the time is up or the token is cancelled, whichever comes
// first. A continuous sleep runs on CLOCK_BOOTTIME through a timerfd, so time spent suspended
// counts; otherwise (or when the kernel offers no such clock) a precise single-shot timer is used.
class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::milliseconds duration, CancelToken token, bool continuous)
        : m_duration(duration), m_token(std::move(token)), m_continuous(continuous)
    {}
    // Moved only before it suspends (the coroutine machinery may move it into place).
    SleepAwaiter(SleepAwaiter &&other) noexcept
        : m_duration(other.m_duration), m_token(other.m_token), m_continuous(other.m_continuous),
          m_result(other.m_result)
    {}
    SleepAwaiter(const SleepAwaiter &) = delete;
    SleepAwaiter &operator=(const SleepAwaiter &) = delete;
    SleepAwaiter &operator=(SleepAwaiter &&) = delete;

    ~SleepAwaiter() { release(); }

    bool await_ready()
    {
        if (m_token.isCancelled()) {
            m_result = false;
            return true;
        }
        if (m_duration.count() <= 0) {
            m_result = true;
            return true;
        }
        if (!m_continuous)
            return false;
        m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            return false;
        itimerspec spec{};
        spec.it_value.tv_sec = m_duration.count() / 1000;
        spec.it_value.tv_nsec = (m_duration.count() % 1000) * 1'000'000;
        if (timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_context = new QObject;
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, m_context);
            QObject::connect(m_notifier, &QSocketNotifier::activated, m_context, [this] {
                quint64 expirations = 0;
                if (::read(m_fd, &expirations, sizeof expirations) == sizeof expirations)
                    finish(true);
            });
        } else {
            auto *timer = new QTimer(m_context);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, m_context, [this] { finish(true); });
            timer->start(m_duration);
        }
        m_cancelConnection = QObject::connect(
            m_token.notifier(), &CancelNotifier::cancelled, m_context, [this] { finish(false); },
            Qt::DirectConnection);
    }

    bool await_resume() const { return m_result; }

private:
    void finish(bool elapsed)
    {
        if (!m_handle)
            return;
        m_result = elapsed;
        // An elapsed sleep finishes from its own timer's signal, so its context must outlive this
        // call; a cancelled one finishes from the token's and lets go of its context at once.
        release(elapsed ? Release::later : Release::now);
        std::exchange(m_handle, {}).resume();
    }

    enum class Release { now, later };

    void release(Release when = Release::later)
    {
        QObject::disconnect(m_cancelConnection);
        if (m_notifier)
            m_notifier->setEnabled(false);
        m_notifier = nullptr;
        if (m_context) {
            m_context->disconnect();
            if (when == Release::now)
                delete m_context;
            else
                m_context->deleteLater(); // one of its children may be the sender running now
            m_context = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::chrono::milliseconds m_duration;
    CancelToken m_token;
    bool m_continuous = false;
    int m_fd = -1;
    QObject *m_context = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QMetaObject::Connection m_cancelConnection;
    std::coroutine_handle<> m_handle;
    bool m_result = false;
};

} // namespace

QCoro::Task<bool> Clock::sleepContinuous(std::chrono::milliseconds duration, CancelToken token)
{
    return sleep(duration, std::move(token));
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds SystemClock::monotonic() const
{
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::milliseconds(start.elapsed());
}

QCoro::Task<bool> SystemClock::sleepContinuous(std::chrono::milliseconds duration, CancelToken token)
{
    co_return co_await SleepAwaiter(duration, std::move(token), true);
}

QCoro::Task<bool> SystemClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    co_return co_await SleepAwaiter(duration, std::move(token), false);
}

} // namespace tolvane
