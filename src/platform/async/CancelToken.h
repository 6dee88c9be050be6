#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tolvane {

// Emits `cancelled` once, when the token is cancelled. Lives inside the token's shared state.
class CancelNotifier : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Cooperative cancellation, passed by value into every cancellable operation. Copies share one
// state: cancelling any copy cancels them all. A default-constructed token is live (never
// cancelled unless cancel() is called on it or a copy). Listeners run synchronously inside
// cancel(), so an owner that cancels in its destructor lets suspended work finish before it goes.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Runs `callback` once on cancellation (at once when already cancelled) while `context` lives.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> callback) const;

    CancelNotifier *notifier() const { return m_state.get(); }

    friend bool operator==(const CancelToken &a, const CancelToken &b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<CancelNotifier> m_state;
};

} // namespace tolvane
