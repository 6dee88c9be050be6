#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace tolvane::test {

// A private X display (Xvfb on a free display number) with its own session bus, and on request a
// tray host, for tests that need a real X server. Made before the test's QApplication: the test
// then points DISPLAY, DBUS_SESSION_BUS_ADDRESS and QT_QPA_PLATFORM=xcb at it (applyToEnvironment).
// Everything started here is ended by process id when the session goes.
class XvfbSession {
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Starts the display and the bus; false (with `error()`) when either does not come up. With
    // `busServices`, the bus starts on demand the services whose ".service" files are in that
    // folder, and only those (none of the machine's own).
    bool start(int width = 1024, int height = 768, const QString &busServices = {});
    // Starts the bus alone, for a test that needs a bus of its own but no display.
    bool startBus(const QString &busServices = {});
    // Starts "trayer" docked at the top edge and waits until its window exists.
    bool startTrayHost();
    // Starts the window manager "openbox" and waits until it manages the screen: windows then get
    // frames, and the screen's free area leaves out the panels' reserved edges.
    bool startWindowManager();

    // ":N"
    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    QString error() const { return m_error; }

    // Sets DISPLAY, DBUS_SESSION_BUS_ADDRESS and QT_QPA_PLATFORM=xcb for this process and children.
    void applyToEnvironment() const;

    // Runs a program to its end (at most `timeoutMs`), returning its exit status (-1 on a
    // time-out or a failed start) and its standard output.
    static int run(const QString &program, const QStringList &arguments, QString *output = nullptr,
                   int timeoutMs = 10000);
    // Ends a started desktop program: asks it to end, and kills it if it has not within seconds.
    static void end(QProcess &process);
    // Runs `xdotool` with the arguments until it succeeds or `timeoutMs` passes.
    static bool waitForXdotool(const QStringList &arguments, int timeoutMs, QString *output = nullptr);
    // The first window whose title is exactly `title`, waiting up to `timeoutMs` for it.
    static std::optional<QString> windowWithTitle(const QString &title, int timeoutMs);
    // Where the window manager has put a window, frame left out.
    static QRect windowGeometry(const QString &id);

private:
    // Starts a program whose first output line (on the pipe it writes to, passed as the argument
    // `{fd}` in `arguments`) is read back.
    pid_t spawnReadingLine(const QString &program, QStringList arguments, QString *line, int timeoutMs);
    pid_t spawn(const QString &program, const QStringList &arguments);

    QString m_display;
    QString m_busAddress;
    QString m_error;
    std::vector<pid_t> m_children;
    std::unique_ptr<QTemporaryDir> m_busFolder;
};

} // namespace tolvane::test
