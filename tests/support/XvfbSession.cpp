/*
 * Runs the session's helper programs with fork and execvp, records their process ids, and stops
 * them in reverse order when the object goes. start() brings up the display and then the bus, and
 * each reports its number or address through a pipe, which also shows that it is ready. The tray
 * host and window manager report nothing, so they are polled from outside; both need the display
 * name that start() stores. run() is separate: it waits for its own child and records nothing, and
 * the xdotool helpers are built on it.
 */
#include "support/XvfbSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace tolvane::test {

namespace {

// The program's name comes first because execvp passes the list on as argv, whose entry 0 is by
// custom the name.
std::vector<QByteArray> encoded(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> out{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        out.push_back(argument.toLocal8Bit());
    return out;
}

// The result points into `arguments`, so that vector must stay alive and unchanged until execvp.
// The closing null is how execvp finds the end.
std::vector<char *> pointers(std::vector<QByteArray> &arguments)
{
    std::vector<char *> out;
    for (QByteArray &argument : arguments)
        out.push_back(argument.data());
    out.push_back(nullptr);
    return out;
}

// Waits for `pid` to end within `timeoutMs`; its exit status, or -1.
int waitFor(pid_t pid, int timeoutMs)
{
    // A child ended by a signal also gives -1, but by then it has been reaped. Callers tell the
    // cases apart with a second waitpid, which returns 0 only for a child that still runs.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || deadline.hasExpired())
            return -1;
        QThread::msleep(10);
    }
}

void stop(pid_t pid)
{
    // kill() with 0 or a negative number would signal whole process groups, not one child.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // A child that SIGTERM ended gives -1 here too; the second waitpid then fails instead of
    // returning 0, and no SIGKILL goes to an id that is no longer ours.
    if (waitFor(pid, 3000) == -1 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// What a child writes into `fd` until it closes it, the deadline passes or (with `oneLine`) a whole
// line has come; closes `fd`.
QByteArray readUntil(int fd, const QDeadlineTimer &deadline, bool oneLine)
{
    QByteArray text;
    while (!(oneLine && text.contains('\n')) && !deadline.hasExpired()) {
        pollfd poller{fd, POLLIN, 0};
        // At least 1 ms, since poll takes a negative time as no limit. A time-out or error ends
        // the reading with what has come so far.
        if (poll(&poller, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            break;
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // 0 means that no process holds the write end any more, which is why callers close their
        // own copy first.
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    close(fd);
    return text;
}

} // namespace

XvfbSession::XvfbSession() = default;

// The members outlive this body, so the bus's configuration folder is still there while its daemon
// is being stopped.
XvfbSession::~XvfbSession()
{
    // The tray host and the bus first, the display they live on last.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        stop(*it);
}

// A positive result says only that the fork worked. A program that is missing ends with 127
// unnoticed, so callers must look for its effect.
pid_t XvfbSession::spawn(const QString &program, const QStringList &arguments)
{
    // Built before the fork, so that the child allocates nothing and makes only system calls
    // before execvp.
    std::vector<QByteArray> args = encoded(program, arguments);
    std::vector<char *> argv = pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and output buffers copied from the parent, which exit()
        // would run and flush a second time.
        _exit(127);
    }
    if (pid > 0)
        m_children.push_back(pid);
    return pid;
}

pid_t XvfbSession::spawnReadingLine(const QString &program, QStringList arguments, QString *line,
                                    int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // The descriptor keeps its number across fork and execvp, so the child can be told it as text:
    // with 6, "--print-address={fd}" becomes "--print-address=6".
    arguments.replaceInStrings(QStringLiteral("{fd}"), QString::number(fds[1]));
    std::vector<QByteArray> args = encoded(program, arguments);
    std::vector<char *> argv = pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // With this copy left open, a child that ends without writing would not close the pipe, and
    // the read would last until the deadline.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    m_children.push_back(pid);
    const QDeadlineTimer deadline(timeoutMs);
    // Text without a newline leaves `line` empty, because left(-1) of a byte array is empty.
    // Callers therefore check the line as well as the id.
    const QByteArray text = readUntil(fds[0], deadline, true);
    *line = QString::fromLocal8Bit(text.left(text.indexOf('\n'))).trimmed();
    return pid;
}

bool XvfbSession::start(int width, int height, const QString &busServices)
{
    QString number;
    // 1024 and 768 give "1024x768x24". In the arguments below, -noreset keeps the server from
    // resetting when its last client leaves, as brief ones such as xdotool do.
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
    if (spawnReadingLine(QStringLiteral("Xvfb"),
                         {"-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                         &number, 20000) <= 0 ||
        number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start (package xvfb)");
        return false;
    }
    m_display = u':' + number;
    return startBus(busServices);
}

bool XvfbSession::startBus(const QString &busServices)
{
    QStringList busArguments{"--session"};
    if (!busServices.isEmpty()) {
        // A session bus of the usual policy whose only services to start are those of the folder.
        m_busFolder = std::make_unique<QTemporaryDir>();
        QFile config(m_busFolder->filePath("bus.conf"));
        if (!m_busFolder->isValid() || !config.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("the bus configuration could not be written");
            return false;
        }
        // Both paths are escaped because an & in a folder's name would break the XML. Passing them
        // in one arg() call keeps a "%2" inside the first from being replaced by the second.
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:tmpdir=%1</listen>\n"
                "  <servicedir>%2</servicedir>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                .arg(QDir::tempPath().toHtmlEscaped(), QDir(busServices).absolutePath().toHtmlEscaped())
                .toUtf8());
        // Closing writes out what is still buffered, before the daemon reads the file.
        config.close();
        busArguments = {QStringLiteral("--config-file=") + config.fileName()};
    }
    // --nofork keeps the daemon in the process recorded here; one that forked away would not be
    // reached by stop().
    if (spawnReadingLine(QStringLiteral("dbus-daemon"),
                         busArguments + QStringList{"--nofork", "--print-address={fd}"}, &m_busAddress,
                         20000) <= 0 ||
        m_busAddress.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start (package dbus)");
        return false;
    }
    return true;
}

void XvfbSession::applyToEnvironment() const
{
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Programs that prefer Wayland would otherwise open on the desktop's own compositor.
    qunsetenv("WAYLAND_DISPLAY");
}

bool XvfbSession::startTrayHost()
{
    const QByteArray previous = qgetenv("DISPLAY");
    // The tray host and xdotool both inherit DISPLAY, so it stays switched until the wait is over.
    qputenv("DISPLAY", m_display.toLocal8Bit());
    const pid_t pid = spawn(QStringLiteral("trayer"),
                            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                             "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"});
    // A missing trayer still has a valid id, so that failure shows only after the full 30 seconds.
    const bool up = pid > 0 && waitForXdotool({"search", "--classname", "trayer"}, 30000);
    qputenv("DISPLAY", previous);
    if (!up)
        m_error = QStringLiteral("the tray host did not come up (package trayer)");
    return up;
}

bool XvfbSession::startWindowManager()
{
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_display.toLocal8Bit());
    const pid_t pid = spawn(QStringLiteral("openbox"), {"--sm-disable"});
    // A window manager announces itself on the root window once it runs.
    bool up = false;
    const QDeadlineTimer deadline(30000);
    while (pid > 0 && !up && !deadline.hasExpired()) {
        QString output;
        // The status alone is not enough: xprop also succeeds when the property is not set, so the
        // output has to name a window.
        up = run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, &output, 5000) == 0 &&
             output.contains(QStringLiteral("window id"));
        if (!up)
            QThread::msleep(100);
    }
    qputenv("DISPLAY", previous);
    if (!up)
        m_error = QStringLiteral("the window manager did not come up (package openbox)");
    return up;
}

void XvfbSession::end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// A program that cannot be executed gives 127; -1 stands for a failed pipe or fork, a time-out or
// an end by signal.
int XvfbSession::run(const QString &program, const QStringList &arguments, QString *output, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<QByteArray> args = encoded(program, arguments);
    std::vector<char *> argv = pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // Read before waiting, since a child with more output than the pipe holds would block and
    // never end.
    const QByteArray text = readUntil(fds[0], deadline, false);
    // Both steps share one deadline: of 10000 ms, a read that took 9000 leaves 1000 for the exit.
    const int status = waitFor(pid, int(qMax<qint64>(1, deadline.remainingTime())));
    if (status == -1 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (output)
        *output = QString::fromLocal8Bit(text);
    return status;
}

bool XvfbSession::waitForXdotool(const QStringList &arguments, int timeoutMs, QString *output)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Tried at least once, even with a time-out of 0. Each try replaces `output`, so on
        // success it holds the successful one's text.
        if (run(QStringLiteral("xdotool"), arguments, output, 5000) == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

std::optional<QString> XvfbSession::windowWithTitle(const QString &title, int timeoutMs)
{
    QString output;
    // xdotool matches a pattern anywhere in the title; without the anchors "Map" would also find
    // "Map settings".
    if (!waitForXdotool({"search", "--name", QStringLiteral("^%1$").arg(title)}, timeoutMs, &output))
        return std::nullopt;
    return output.split('\n', Qt::SkipEmptyParts).value(0).trimmed();
}

QRect XvfbSession::windowGeometry(const QString &id)
{
    QString output;
    // The status is not looked at: names missing from the output count as 0, so a failed call
    // gives an empty rectangle. X=10, Y=20, WIDTH=300 and HEIGHT=200 give QRect(10, 20, 300, 200).
    run("xdotool", {"getwindowgeometry", "--shell", id}, &output);
    QHash<QString, int> values;
    for (const QString &line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair.at(0), pair.at(1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

} // namespace tolvane::test
