// What the user waits for, measured from outside on an X server with a tray: every round starts a
// fresh process of the program and of a bare Qt tray program (QApplication, QSystemTrayIcon and a
// QMenu, linked to Qt's widgets alone: tolvane-bench-bare-tray, the reference), one after the
// other, and reads from the X server
//
//   start to tray icon   from the process's start until its icon is embedded in the tray (the icon's
//                        window taken into the tray's and mapped);
//   first click          from a click on the icon (once the process has gone quiet after its start,
//                        as a user clicks a moment after the icon shows) until the first painted
//                        pixels of the window it opens are on the screen: the popover for the
//                        program (left button), the context menu for the bare program (right button);
//   later clicks         the same after the window was closed with Escape, a few times per process.
//
// Each figure shows the minimum and the median of the rounds and their ratios. The program runs as
// installed: its settings and the addresses in the Secret Service of the session, the drive time from
// a local directions server answering with a fixed route.
//
// Needs DISPLAY with a system tray (scripts/bench popover starts Xvfb, a tray host, a private
// session bus and an unlocked keyring for it).
//
// Usage: tolvane-bench-popover [--rounds N] [--clicks N]

#include "Measure.h"

#include "platform/net/DirectionsService.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "settings/KeychainHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

// The XTest extension's calls (the library is there, its development header is not needed for two).
extern "C" {
int XTestFakeButtonEvent(Display *, unsigned int button, Bool isPress, unsigned long delay);
int XTestFakeKeyEvent(Display *, unsigned int keycode, Bool isPress, unsigned long delay);
int XTestFakeMotionEvent(Display *, int screen, int x, int y, unsigned long delay);
}

using namespace tolvane;
using namespace tolvane::bench;

namespace {

[[noreturn]] void cannotRun(const char *reason)
{
    std::fprintf(stderr, "tolvane-bench-popover: %s\n", reason);
    std::exit(2);
}

// MARK: the program's surroundings

// Answers every request with the same directions answer.
class AnswerServer : public QObject {
public:
    explicit AnswerServer(const QByteArray &body)
    {
        m_response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body;
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_response;
};

// An installed program with its addresses set: the coordinates and addresses in the session's
// Secret Service, the directions server pointed at the local one.
void configureProgram(const QString &directionsServer)
{
    const Coordinate home{52.5200, 13.4050};
    const Coordinate work{52.5450, 13.3530};
    SecretStore &secrets = SecretStore::shared();
    const auto store = [&secrets](const QString &text, const QString &account) {
        return KeychainHelper::set(secrets, text, account) == 0;
    };
    if (!store(KeychainHelper::coordinateText(home), KeychainHelper::kHomeCoordinate) ||
        !store(KeychainHelper::coordinateText(work), KeychainHelper::kWorkCoordinate) ||
        !store(QStringLiteral("Alexanderplatz 1, Berlin"), KeychainHelper::kHomeAddress) ||
        !store(QStringLiteral("Müllerstraße 10, Berlin"), KeychainHelper::kWorkAddress))
        cannotRun("cannot store the addresses in the Secret Service (is an unlocked keyring running?)");
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValues({{QString::fromLatin1(kDirectionsServerUrlKey), directionsServer},
                        {QStringLiteral("diagnosticsConsentResolved"), true},
                        {QStringLiteral("diagnosticsEnabled"), false},
                        {KeychainHelper::kMigrationCompleteKey, true}});
}

// MARK: the X server

// Reads what the X server shows and sends it input, as a user would.
class XScreen {
public:
    XScreen()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            cannotRun("no X display (DISPLAY); run it through scripts/bench popover");
        m_root = DefaultRootWindow(m_display);
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        m_trayAtom = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
    }
    ~XScreen() { XCloseDisplay(m_display); }

    bool hasTray() const { return XGetSelectionOwner(m_display, m_trayAtom) != None; }

    // What happened since the last call, in arrival order.
    struct Event {
        enum Kind { embedded, mapped, unmapped } kind;
        Window window;
        double at;
    };

    // Turns Qt's event loop and reads the X server's events until `done` holds or `timeoutMs` passes;
    // false on time-out.
    template <typename Done> bool waitFor(Done done, int timeoutMs)
    {
        const double deadline = wallNs() + timeoutMs * 1e6;
        while (!done()) {
            if (wallNs() > deadline)
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            if (!XPending(m_display))
                ::poll(&fd, 1, 1);
            readEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return true;
    }

    void forget()
    {
        m_embedded = None;
        m_embeddedAt = 0;
        m_candidates.clear();
        m_popup = None;
        m_popupMappedAt = 0;
        m_popupUnmapped = false;
    }

    // The icon window taken into the tray and mapped, and when.
    Window embedded() const { return m_embedded; }
    double embeddedAt() const { return m_embeddedAt; }
    // The last top-level window mapped on the root (popups are), and whether it was unmapped since.
    Window popup() const { return m_popup; }
    bool popupUnmapped() const { return m_popupUnmapped; }

    QPoint centreOf(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(m_display, window, m_root, attributes.width / 2, attributes.height / 2, &x, &y,
                              &child);
        return {x, y};
    }

    QRect rootRectOf(Window window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return {};
        return {attributes.x, attributes.y, attributes.width, attributes.height};
    }

    // The whole screen as it is now, the ground the next window's pixels are told apart from.
    void takeGround()
    {
        if (m_ground)
            XDestroyImage(m_ground);
        m_ground = XGetImage(m_display, m_root, 0, 0, DisplayWidth(m_display, 0), DisplayHeight(m_display, 0),
                             AllPlanes, ZPixmap);
    }

    // Whether the window's area on screen shows painted pixels: rows across it that differ from the
    // ground and are not all of one colour (a window background is one colour).
    bool painted(const QRect &area)
    {
        const QRect screen(0, 0, DisplayWidth(m_display, 0), DisplayHeight(m_display, 0));
        const QRect visible = area.intersected(screen);
        if (visible.isEmpty() || !m_ground)
            return false;
        bool differs = false;
        bool varied = false;
        std::optional<unsigned long> first;
        for (const double fraction : {0.2, 0.4, 0.5, 0.6, 0.8}) {
            const int y = visible.top() + int(fraction * (visible.height() - 1));
            XImage *row = XGetImage(m_display, m_root, visible.left(), y, visible.width(), 1, AllPlanes, ZPixmap);
            if (!row)
                return false;
            for (int x = 0; x < visible.width(); ++x) {
                const unsigned long pixel = XGetPixel(row, x, 0);
                if (pixel != XGetPixel(m_ground, visible.left() + x, y))
                    differs = true;
                if (!first)
                    first = pixel;
                else if (pixel != *first)
                    varied = true;
            }
            XDestroyImage(row);
            if (differs && varied)
                return true;
        }
        return false;
    }

    void moveTo(const QPoint &point)
    {
        XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), 0);
        XSync(m_display, False);
    }
    void click(unsigned int button)
    {
        XTestFakeButtonEvent(m_display, button, True, 0);
        XTestFakeButtonEvent(m_display, button, False, 0);
        XFlush(m_display);
    }
    void pressEscape()
    {
        const unsigned int code = XKeysymToKeycode(m_display, XK_Escape);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
    }

private:
    void readEvents()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            const double now = wallNs();
            switch (event.type) {
            case ReparentNotify:
                // A window leaving the root for another's: the tray taking an icon.
                if (event.xreparent.parent != m_root && event.xreparent.event == m_root && !m_embedded) {
                    const Window icon = event.xreparent.window;
                    XSelectInput(m_display, icon, StructureNotifyMask);
                    m_candidates.append(icon);
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(m_display, icon, &attributes) && attributes.map_state == IsViewable)
                        setEmbedded(icon, now);
                }
                break;
            case MapNotify:
                if (event.xmap.event == m_root && event.xmap.override_redirect) {
                    m_popup = event.xmap.window;
                    m_popupMappedAt = now;
                    m_popupUnmapped = false;
                } else if (!m_embedded && m_candidates.contains(event.xmap.window)) {
                    setEmbedded(event.xmap.window, now);
                }
                break;
            case UnmapNotify:
                if (event.xunmap.event == m_root && event.xunmap.window == m_popup)
                    m_popupUnmapped = true;
                break;
            case DestroyNotify:
                if (event.xdestroywindow.event == m_root && event.xdestroywindow.window == m_popup)
                    m_popupUnmapped = true;
                break;
            default:
                break;
            }
        }
    }

    void setEmbedded(Window icon, double at)
    {
        m_embedded = icon;
        m_embeddedAt = at;
    }

    Display *m_display = nullptr;
    Window m_root = None;
    Atom m_trayAtom = None;
    XImage *m_ground = nullptr;
    Window m_embedded = None;
    double m_embeddedAt = 0;
    QList<Window> m_candidates;
    Window m_popup = None;
    double m_popupMappedAt = 0;
    bool m_popupUnmapped = false;
};

// MARK: one process

// CPU time the process has used so far (user and system), in clock ticks.
qint64 processTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

struct ProcessFigures {
    double start = 0;
    double firstClick = 0;
    QList<double> laterClicks;
};

// Starts the program, waits for its icon, then clicks it `clicks` times (the first and the later
// ones), closing what it opens with Escape in between.
ProcessFigures measureProcess(XScreen &screen, const QString &program, const QStringList &arguments,
                              unsigned int button, int clicks)
{
    ProcessFigures figures;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Its log lines would flood the figures; a fault still shows as a missing icon or window.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    screen.forget();

    const double started = wallNs();
    process.start();
    if (!screen.waitFor([&] { return screen.embedded() != None; }, 20'000))
        cannotRun(qPrintable(QStringLiteral("%1 put no icon into the tray").arg(program)));
    figures.start = screen.embeddedAt() - started;

    // Quiet: no CPU used over a quarter of a second (its start-up work done, as when a user clicks).
    qint64 ticks = processTicks(process.processId());
    double quietSince = wallNs();
    screen.waitFor(
        [&] {
            const qint64 now = processTicks(process.processId());
            if (now != ticks) {
                ticks = now;
                quietSince = wallNs();
            }
            return wallNs() - quietSince > 250e6;
        },
        10'000);

    const QPoint icon = screen.centreOf(screen.embedded());
    for (int click = 0; click < clicks; ++click) {
        screen.moveTo(icon);
        screen.takeGround();
        const Window before = screen.popup();
        const double clicked = wallNs();
        screen.click(button);
        if (!screen.waitFor([&] { return screen.popup() != before && screen.popup() != None; }, 10'000))
            cannotRun(qPrintable(QStringLiteral("%1 opened nothing on a click").arg(program)));
        const Window opened = screen.popup();
        double paintedAt = 0;
        if (!screen.waitFor(
                [&] {
                    if (!screen.painted(screen.rootRectOf(opened)))
                        return false;
                    paintedAt = wallNs();
                    return true;
                },
                10'000))
            cannotRun(qPrintable(QStringLiteral("%1's window was never painted").arg(program)));
        if (click == 0)
            figures.firstClick = paintedAt - clicked;
        else
            figures.laterClicks.append(paintedAt - clicked);
        screen.pressEscape();
        if (!screen.waitFor([&] { return screen.popupUnmapped(); }, 5000))
            cannotRun(qPrintable(QStringLiteral("%1's window did not close on Escape").arg(program)));
        // A click right after a close is taken as closing again; a user's next click comes later.
        screen.waitFor([] { return false; }, 500);
    }

    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    // The program under test reads the real Secret Service: the parent stores its addresses there.
    qunsetenv("TOLVANE_TEST_RUN");
    QCoreApplication application(argc, argv);
    int rounds = 10;
    int clicks = 4;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < arguments.size())
        rounds = std::max(3, arguments.at(at + 1).toInt());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--clicks")); at >= 0 && at + 1 < arguments.size())
        clicks = std::max(2, arguments.at(at + 1).toInt());

    QFile answer(QStringLiteral(TOLVANE_FIXTURES_DIR "/osrm/route-alternatives.json"));
    if (!answer.open(QIODevice::ReadOnly))
        cannotRun("cannot read the directions answer");
    AnswerServer server(answer.readAll());
    if (!server.start())
        cannotRun("cannot listen on 127.0.0.1");
    configureProgram(server.url());

    XScreen screen;
    if (!screen.waitFor([&] { return screen.hasTray(); }, 10'000))
        cannotRun("no system tray on the display");

    const QString program = QStringLiteral(TOLVANE_PROGRAM);
    const QString bare = QStringLiteral(TOLVANE_BARE_TRAY_PROGRAM);
    const QStringList bareArguments;
    std::printf("%d rounds, %d clicks per process\n", rounds, clicks);
    std::printf("%-34s %10s / %10s     %10s / %10s\n", "figure", "min", "median", "min", "median");
    std::fflush(stdout);

    // One of each first, not counted: the font cache and the disk's caches filled for both.
    measureProcess(screen, program, {}, Button1, 2);
    measureProcess(screen, bare, bareArguments, Button3, 2);

    Series start, bareStart, first, bareFirst, later, bareLater;
    for (int round = 0; round < rounds; ++round) {
        const ProcessFigures subject = measureProcess(screen, program, {}, Button1, clicks);
        const ProcessFigures reference = measureProcess(screen, bare, bareArguments, Button3, clicks);
        start.add(subject.start);
        bareStart.add(reference.start);
        first.add(subject.firstClick);
        bareFirst.add(reference.firstClick);
        for (const double value : subject.laterClicks)
            later.add(value);
        for (const double value : reference.laterClicks)
            bareLater.add(value);
    }
    printFigure("start to tray icon / bare", start, bareStart, kMicroseconds, 1.5);
    printFigure("first click to painted / bare", first, bareFirst, kMicroseconds, 2);
    printFigure("later click to painted / bare", later, bareLater, kMicroseconds, 2);
    return 0;
}
