#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace tolvane {

// Runs an action once, `interval` after the last of a burst of pokes (a restarted single-shot
// timer on the owner's thread). Destroying it drops a pending run.
class Debouncer : public QObject {
    Q_OBJECT
public:
    Debouncer(std::chrono::milliseconds interval, std::function<void()> action, QObject *parent = nullptr)
        : QObject(parent), m_action(std::move(action))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_action(); });
    }

    void poke() { m_timer.start(); }
    bool isPending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

} // namespace tolvane
