// What the user waits for and what the program holds, measured from outside on an X server: every
// round starts a fresh process of the program and of a bare Qt tray program (tolvane-bench-bare-tray,
// the reference: QSystemTrayIcon whose icon carries the label drawn as text, a plain QMenu, nothing
// prepared ahead), in turns whose order alternates from round to round, and reads from the X server,
// the session bus and /proc
//
//   start to tray icon    from the process's start until its icon is embedded in the XEmbed tray
//                         (`trayer`): the icon's window taken into the tray's and mapped;
//   first click           from a click on the icon (once the process has gone quiet after its start,
//                         as a user clicks a moment after the icon shows) until the first painted
//                         pixels of the window it opens are on the screen: the popover for the
//                         program (left button), the context menu for the bare program (right button);
//   later clicks          the same after the window was closed with Escape, a few times per process;
//   anonymous memory      of the process with its icon up and gone quiet (/proc/PID/smaps_rollup):
//                         outside the commute window, and inside it with the island showing;
//   start to item         from the process's start until the StatusNotifierWatcher of a real panel
//                         (`xfce4-panel`, on the same display afterwards) announces its item.
//
// Each figure shows the minimum and the median of the rounds, their ratios, the aim and whether the
// median ratio meets it. The program runs as installed: its settings and the addresses in the Secret
// Service of the session, the drive time from a local directions server answering with a fixed
// route; the commute window is placed around or away from the present by its settings.
//
// Needs DISPLAY, a session bus and an unlocked keyring (scripts/bench popover starts Xvfb, a private
// session bus and a keyring), `trayer` and, for the status-notifier figure, `xfce4-panel`.
//
// Usage: tolvane-bench-popover [--rounds N] [--clicks N] [--self-check] [--idle MINUTES]
//   --self-check   runs a bare tray program that waits 50 ms before its first menu in place of the
//                  program: the first-click aim must be missed (exit status 1 when it is not).
//   --idle MINUTES the program and the bare one side by side in the tray, outside the commute
//                  window, once both have gone quiet: the CPU each uses and its threads' wake-ups
//                  over that time (in place of the other figures).
// TOLVANE_BENCH_PROGRAM names another build of the program to measure (the one before a change).

#include "Measure.h"

#include "platform/net/DirectionsService.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "settings/KeychainHelper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>

#include <X11/Xatom.h>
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

// Where the present falls: outside every commute window (windows hours away, island off), or
// inside the morning window with the island on. Every day is a commute day.
enum class Presence { outside, insideWithIsland };

void placeCommuteWindow(Presence where)
{
    const int hour = QTime::currentTime().hour();
    const auto at = [hour](int offset) { return (hour + offset + 24) % 24; };
    const bool inside = where == Presence::insideWithIsland;
    QVariantList everyDay;
    for (int day = 1; day <= 7; ++day)
        everyDay.append(day);
    // A window may run past midnight: it belongs to the day it began on.
    const QVariantMap values{
        {QStringLiteral("morningStartHour"), inside ? at(-1) : at(3)},
        {QStringLiteral("morningStartMinute"), 0},
        {QStringLiteral("morningEndHour"), inside ? at(2) : at(4)},
        {QStringLiteral("morningEndMinute"), 0},
        {QStringLiteral("eveningStartHour"), at(6)},
        {QStringLiteral("eveningStartMinute"), 0},
        {QStringLiteral("eveningEndHour"), at(7)},
        {QStringLiteral("eveningEndMinute"), 0},
        {QStringLiteral("commuteDays"), everyDay},
        {QStringLiteral("showInNotch"), inside},
    };
    if (!UserDefaults::standard().setValues(values))
        cannotRun("cannot write the program's settings");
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
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    }
    ~XScreen() { XCloseDisplay(m_display); }

    bool hasTray() const { return XGetSelectionOwner(m_display, m_trayAtom) != None; }

    // The process that made a window (its _NET_WM_PID), 0 when it does not say.
    qint64 windowPid(Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        qint64 pid = 0;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32 && count == 1)
            pid = qint64(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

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
    // When the last popup was mapped (wall time, ns, as read).
    double popupMappedAt() const { return m_popupMappedAt; }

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

    QPoint screenCentre() const { return {DisplayWidth(m_display, 0) / 2, DisplayHeight(m_display, 0) / 2}; }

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
    Atom m_pidAtom = None;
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

// The process's anonymous memory in kB: what it allocated and touched (heap, stacks, its own
// caches), shared libraries and mapped files left out.
double anonymousKilobytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Anonymous:"))
            return line.mid(10).trimmed().split(' ').first().toDouble();
    }
    return -1;
}

// CPU time every thread of the process has run, in nanoseconds (the scheduler's own account, finer
// than the clock ticks of /proc/PID/stat), and how often its threads went to sleep of their own
// accord: each is a wake-up afterwards. A thread that ends between two readings takes its share
// with it, so the thread counts are printed beside the figures.
struct ThreadTotals {
    double cpuNs = 0;
    double wakeUps = 0;
    int threads = 0;
};

ThreadTotals threadTotals(qint64 pid)
{
    ThreadTotals totals;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ++totals.threads;
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            totals.cpuNs += schedstat.readAll().split(' ').value(0).toDouble();
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                totals.wakeUps += line.mid(24).trimmed().toDouble();
        }
    }
    return totals;
}

// A program as the benchmark starts it, and the button that opens its window.
struct Program {
    QString path;
    QStringList arguments;
    unsigned int button = Button1;
};

struct ProcessFigures {
    double start = 0;
    double firstClick = 0;
    QList<double> laterClicks;
    double anonymousKB = 0;
};

class RunningProgram {
public:
    RunningProgram(const Program &program)
    {
        m_process.setProgram(program.path);
        m_process.setArguments(program.arguments);
        // Its log lines would flood the figures; a fault still shows as a missing icon or window.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
    }
    ~RunningProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    // When it was started (wall time, ns).
    double start()
    {
        const double started = wallNs();
        m_process.start();
        return started;
    }
    qint64 pid() const { return m_process.processId(); }

    // Until no CPU was used over a quarter of a second (its start-up work done, as when a user clicks).
    void waitUntilQuiet(XScreen &screen)
    {
        qint64 ticks = processTicks(pid());
        double quietSince = wallNs();
        screen.waitFor(
            [&] {
                const qint64 now = processTicks(pid());
                if (now != ticks) {
                    ticks = now;
                    quietSince = wallNs();
                }
                return wallNs() - quietSince > 250e6;
            },
            10'000);
    }

private:
    QProcess m_process;
};

// Starts the program, waits for its icon (and the island, when asked), reads its memory once it has
// gone quiet, then clicks the icon `clicks` times (the first and the later ones), closing what it
// opens with Escape in between.
ProcessFigures measureProcess(XScreen &screen, const Program &program, int clicks, bool waitForIsland = false)
{
    ProcessFigures figures;
    // The pointer away from the tray: a tool tip would be taken for the window a click opens.
    screen.moveTo(screen.screenCentre());
    screen.forget();
    RunningProgram process(program);
    const double started = process.start();
    if (!screen.waitFor([&] { return screen.embedded() != None; }, 20'000))
        cannotRun(qPrintable(QStringLiteral("%1 put no icon into the tray").arg(program.path)));
    figures.start = screen.embeddedAt() - started;
    if (waitForIsland &&
        !screen.waitFor([&] { return screen.popup() != None && screen.windowPid(screen.popup()) == process.pid(); },
                        20'000))
        cannotRun(qPrintable(QStringLiteral("%1 showed no island inside the commute window").arg(program.path)));
    process.waitUntilQuiet(screen);
    figures.anonymousKB = anonymousKilobytes(process.pid());

    const QPoint icon = screen.centreOf(screen.embedded());
    for (int click = 0; click < clicks; ++click) {
        screen.moveTo(icon);
        screen.takeGround();
        const Window before = screen.popup();
        const double clicked = wallNs();
        screen.click(program.button);
        // A new window, or the same one mapped again: a program may keep its popup's window between
        // openings.
        if (!screen.waitFor(
                [&] {
                    return screen.popup() != None &&
                           (screen.popup() != before || screen.popupMappedAt() > clicked);
                },
                10'000))
            cannotRun(qPrintable(QStringLiteral("%1 opened nothing on a click").arg(program.path)));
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
            cannotRun(qPrintable(QStringLiteral("%1's window was never painted").arg(program.path)));
        if (click == 0)
            figures.firstClick = paintedAt - clicked;
        else
            figures.laterClicks.append(paintedAt - clicked);
        screen.pressEscape();
        if (!screen.waitFor([&] { return screen.popupUnmapped(); }, 5000))
            cannotRun(qPrintable(QStringLiteral("%1's window did not close on Escape").arg(program.path)));
        // A click right after a close is taken as closing again; a user's next click comes later.
        screen.waitFor([] { return false; }, 500);
    }
    return figures;
}

// MARK: the panels

// A child program on the display, ended with the benchmark.
class Host {
public:
    Host(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(5000))
            cannotRun(qPrintable(program + QStringLiteral(" did not start")));
    }
    ~Host()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

// An XEmbed tray along the top edge.
std::unique_ptr<Host> startTrayer(XScreen &screen)
{
    auto trayer = std::make_unique<Host>(
        QStringLiteral("trayer"),
        QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                    "--SetDockType", "true", "--transparent", "false"},
        QProcessEnvironment::systemEnvironment());
    if (!screen.waitFor([&] { return screen.hasTray(); }, 10'000))
        cannotRun("trayer put no system tray on the display");
    return trayer;
}

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

bool statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService))
        return false;
    QDBusMessage read = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    read << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(read, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// One xfce4-panel along the top holding only its status tray: a StatusNotifierItem host with its
// own watcher, its settings in the private configuration folder the benchmark runs with.
std::unique_ptr<Host> startXfcePanel(XScreen &screen)
{
    static const char settings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";
    const QString channels = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    QSaveFile file(channels + QStringLiteral("/xfce4-panel.xml"));
    if (!QDir().mkpath(channels) || !file.open(QIODevice::WriteOnly) ||
        file.write(settings) != qint64(sizeof settings - 1) || !file.commit())
        cannotRun("cannot write the panel's settings");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No accessibility bus and no session manager on the private display.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    auto panel = std::make_unique<Host>(QStringLiteral("xfce4-panel"), QStringList(), environment);
    double lastAsked = 0;
    bool up = false;
    screen.waitFor(
        [&] {
            if (wallNs() - lastAsked < 100e6)
                return false;
            lastAsked = wallNs();
            up = statusNotifierHostRegistered();
            return up || !panel->isRunning();
        },
        20'000);
    if (!up)
        return nullptr;
    return panel;
}

// The watcher's announcement of a new item, and when it arrived.
class RegistrationWatch : public QObject {
    Q_OBJECT
public:
    RegistrationWatch()
    {
        QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                                              QStringLiteral("StatusNotifierItemRegistered"), this,
                                              SLOT(registered(QString)));
    }
    void forget() { m_at = 0; }
    double at() const { return m_at; }

public slots:
    void registered(const QString &)
    {
        if (m_at == 0)
            m_at = wallNs();
    }

private:
    double m_at = 0;
};

// From the process's start until the watcher announces its item.
double measureRegistration(XScreen &screen, RegistrationWatch &watch, const Program &program)
{
    screen.moveTo(screen.screenCentre());
    watch.forget();
    RunningProgram process(program);
    const double started = process.start();
    if (!screen.waitFor([&] { return watch.at() != 0; }, 20'000))
        cannotRun(qPrintable(QStringLiteral("%1 registered no status notifier item").arg(program.path)));
    const double registered = watch.at() - started;
    process.waitUntilQuiet(screen);
    return registered;
}

// Runs `subject` and `reference` once each per round, the first of the two alternating.
template <typename Measure> void rotatedRounds(int rounds, Measure measure)
{
    for (int round = 0; round < rounds; ++round) {
        const bool subjectFirst = round % 2 == 0;
        measure(subjectFirst);
        measure(!subjectFirst);
    }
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
    const bool selfCheck = arguments.contains(QStringLiteral("--self-check"));

    QFile answer(QStringLiteral(TOLVANE_FIXTURES_DIR "/osrm/route-alternatives.json"));
    if (!answer.open(QIODevice::ReadOnly))
        cannotRun("cannot read the directions answer");
    AnswerServer server(answer.readAll());
    if (!server.start())
        cannotRun("cannot listen on 127.0.0.1");
    configureProgram(server.url());
    placeCommuteWindow(Presence::outside);

    XScreen screen;
    const Program bare{QStringLiteral(TOLVANE_BARE_TRAY_PROGRAM), {}, Button3};
    // Another build of the program (the one before a change, say) in place of this build's.
    const QString programPath = qEnvironmentVariableIsEmpty("TOLVANE_BENCH_PROGRAM")
                                    ? QStringLiteral(TOLVANE_PROGRAM)
                                    : qEnvironmentVariable("TOLVANE_BENCH_PROGRAM");
    const Program subject = selfCheck ? Program{bare.path, {QStringLiteral("--first-menu-delay"), QStringLiteral("50")},
                                                Button3}
                                      : Program{programPath, {}, Button1};
    printLoad();
    std::printf("%d rounds, %d clicks per process%s\n", rounds, clicks,
                selfCheck ? "; self-check: the subject is a bare tray program whose first menu waits 50 ms" : "");
    std::printf("%-40s %10s / %10s     %10s / %10s\n", "figure", "min", "median", "min", "median");
    std::fflush(stdout);

    if (const qsizetype at = arguments.indexOf(QStringLiteral("--idle")); at >= 0 && at + 1 < arguments.size()) {
        const double minutes = std::max(0.1, arguments.at(at + 1).toDouble());
        const auto trayer = startTrayer(screen);
        RunningProgram program(subject), reference(bare);
        program.start();
        if (!screen.waitFor([&] { return screen.embedded() != None; }, 20'000))
            cannotRun("the program put no icon into the tray");
        program.waitUntilQuiet(screen);
        screen.forget();
        reference.start();
        if (!screen.waitFor([&] { return screen.embedded() != None; }, 20'000))
            cannotRun("the bare program put no icon into the tray");
        reference.waitUntilQuiet(screen);
        program.waitUntilQuiet(screen);
        const ThreadTotals programBefore = threadTotals(program.pid()), bareBefore = threadTotals(reference.pid());
        screen.waitFor([] { return false; }, int(minutes * 60'000));
        const ThreadTotals programAfter = threadTotals(program.pid()), bareAfter = threadTotals(reference.pid());
        std::printf("idle for %.1f min outside the window:   CPU %8.2f ms, %6.0f wake-ups (threads %d -> %d); "
                    "bare: CPU %8.2f ms, %6.0f wake-ups (threads %d -> %d)\n",
                    minutes, (programAfter.cpuNs - programBefore.cpuNs) / 1e6, programAfter.wakeUps - programBefore.wakeUps,
                    programBefore.threads, programAfter.threads, (bareAfter.cpuNs - bareBefore.cpuNs) / 1e6,
                    bareAfter.wakeUps - bareBefore.wakeUps, bareBefore.threads, bareAfter.threads);
        return 0;
    }

    bool firstClickMet = false;
    {
        const auto trayer = startTrayer(screen);
        // One of each first, not counted: the font cache and the disk's caches filled for both.
        measureProcess(screen, subject, 2);
        measureProcess(screen, bare, 2);

        Series start, bareStart, first, bareFirst, later, bareLater, memory, bareMemory;
        rotatedRounds(rounds, [&](bool isSubject) {
            const ProcessFigures figures = measureProcess(screen, isSubject ? subject : bare, clicks);
            (isSubject ? start : bareStart).add(figures.start);
            (isSubject ? first : bareFirst).add(figures.firstClick);
            (isSubject ? memory : bareMemory).add(figures.anonymousKB);
            for (const double value : figures.laterClicks)
                (isSubject ? later : bareLater).add(value);
        });
        printFigure("start to tray icon / bare", start, bareStart, kMicroseconds, 1.5);
        firstClickMet = printFigure("first click to painted / bare", first, bareFirst, kMicroseconds, 2);
        printFigure("later click to painted / bare", later, bareLater, kMicroseconds, 2);
        if (selfCheck) {
            std::printf("self-check: the first-click aim %s\n",
                        firstClickMet ? "was met by a program 50 ms late: the benchmark cannot see it (FAILED)"
                                      : "is missed by a program 50 ms late, as it must be (passed)");
            return firstClickMet ? 1 : 0;
        }
        printFigure("anonymous memory, outside window / bare", memory, bareMemory, kKilobytes, 1.5);

        // Inside the commute window with the island showing; the bare program is the same.
        placeCommuteWindow(Presence::insideWithIsland);
        measureProcess(screen, subject, 0, true);
        Series islandMemory, islandBareMemory;
        rotatedRounds(std::max(3, rounds / 2), [&](bool isSubject) {
            const ProcessFigures figures = measureProcess(screen, isSubject ? subject : bare, 0, isSubject);
            (isSubject ? islandMemory : islandBareMemory).add(figures.anonymousKB);
        });
        printFigure("anonymous memory, island showing / bare", islandMemory, islandBareMemory, kKilobytes, 1.5);
        placeCommuteWindow(Presence::outside);
    }
    // trayer gone: the panel takes the display's tray and brings the status-notifier watcher.
    if (!screen.waitFor([&] { return !screen.hasTray(); }, 5000))
        cannotRun("trayer kept the system tray");

    const auto panel = startXfcePanel(screen);
    if (!panel) {
        std::printf("%-40s not measured: xfce4-panel's status tray did not come up\n", "start to SNI item / bare");
        return 0;
    }
    RegistrationWatch watch;
    measureRegistration(screen, watch, subject);
    measureRegistration(screen, watch, bare);
    Series registration, bareRegistration;
    rotatedRounds(rounds, [&](bool isSubject) {
        (isSubject ? registration : bareRegistration).add(measureRegistration(screen, watch, isSubject ? subject : bare));
    });
    printFigure("start to SNI item registered / bare", registration, bareRegistration, kMicroseconds, 1.5);
    return 0;
}

#include "main.moc"
