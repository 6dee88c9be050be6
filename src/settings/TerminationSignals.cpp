/*
 * Carries termination signals from the asynchronous handler into the Qt event loop over a socket
 * pair, then lets them end the process. The constructor sets up the pair and the notifier before
 * it installs onSignal, so the handler has a descriptor to write to from the start. readPending()
 * announces the signal and then raises it again with its default action.
 */
#include "settings/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvane {

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is read on the main thread, [1] written by the handler.
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // The write may change errno while the interrupted code is about to check it, so the old value
    // is put back.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending notice; losing this byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals &TerminationSignals::instance()
{
    // Created once and never deleted, so the notifier and its descriptors stay usable through
    // static destruction.
    static TerminationSignals *const instance = new TerminationSignals;
    return *instance;
}

TerminationSignals::TerminationSignals()
{
    // On failure no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    // Non-blocking on both ends: a full buffer cannot hang the handler, and an empty one cannot
    // hang the main thread.
    for (int fd : g_pipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kHandledSignals) {
        // A signal ignored on entry (nohup, a background job) stays ignored, as the starter asked.
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    const ssize_t count = ::read(g_pipe[0], bytes, sizeof bytes);
    if (count <= 0)
        return;
    // Only the first byte counts: if SIGINT and then SIGTERM are read together as 2 and 15, the
    // process goes on with 2.
    const int signalNumber = int(bytes[0]);
    // Directly connected receivers finish inside this emit; work they post to the event loop would
    // come too late, since the next call raises the signal again.
    emit received(signalNumber);
    resendWithDefaultAction(signalNumber);
}

void TerminationSignals::resendWithDefaultAction(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    // A blocked signal would stay pending after raise(), so it is unblocked for this thread first.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
}

} // namespace tolvane
