#pragma once

#include <QThread>

#include <chrono>

namespace tolvane::bench {

// A TCP relay on 127.0.0.1 that passes every byte on to a local port a fixed time later in each
// direction, on a thread of its own: a server that far away, as a round trip over the internet
// is, without its losses. Connections are relayed as they come; each keeps its byte order.
class DelayingRelay {
public:
    DelayingRelay(quint16 targetPort, std::chrono::milliseconds oneWay);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay &) = delete;
    DelayingRelay &operator=(const DelayingRelay &) = delete;

    quint16 port() const { return m_port; }
    // Connections relayed so far.
    int connectionCount() const;

private:
    QThread m_thread;
    QObject *m_relay = nullptr;
    quint16 m_port = 0;
};

} // namespace tolvane::bench
