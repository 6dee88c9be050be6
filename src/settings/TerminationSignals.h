#pragma once

#include <QObject>

class QSocketNotifier;

namespace tolvane {

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl-C) delivered as a Qt signal on the main thread,
// through a self-pipe: the handler itself only writes one byte, which is all a handler may safely do.
// Once every receiver has run, the signal takes its default action, so the process still ends.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers on first use; call it on the main thread.
    static TerminationSignals &instance();

signals:
    void received(int signalNumber);

private:
    TerminationSignals();
    void readPending();
    static void resendWithDefaultAction(int signalNumber);

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tolvane
