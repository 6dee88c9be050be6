#pragma once

#include <QObject>

#include <functional>

namespace tolvane {

// Turns any number of change notifications within one turn of the event loop into one refresh,
// run at the start of the next turn. One per root view. Main thread only.
class RedrawCoalescer : public QObject {
    Q_OBJECT
public:
    explicit RedrawCoalescer(std::function<void()> refresh, QObject *parent = nullptr);

    // Asks for a refresh; repeated requests before it runs are folded into it.
    void request();

    // Requests a refresh on every emission of `signal` by `sender`.
    template <typename Sender, typename Signal>
    QMetaObject::Connection watch(const Sender *sender, Signal signal)
    {
        return connect(sender, signal, this, &RedrawCoalescer::request);
    }

    bool isPending() const { return m_pending; }
    // Runs a pending refresh now (for instance before an offscreen render).
    void flush();

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace tolvane
