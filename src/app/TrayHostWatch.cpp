#include "app/TrayHostWatch.h"

#include "ui/kit/PanelPalette.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher answers at once or not at all; start-up must not wait on it.
constexpr int kWatcherTimeoutMs = 1000;

int defaultScreen()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &display, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

std::uint32_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

TrayHostWatch::TrayHostWatch(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_busWatch = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_busWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &TrayHostWatch::statusNotifierHostChanged);
        bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SIGNAL(statusNotifierHostChanged()));
    }

    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    auto *connection = x11->connection();
    m_connection = connection;
    m_selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreen()));
    m_managerAtom = internAtom(connection, "MANAGER");
    m_colorsAtom = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    recheckManager();
}

TrayHostWatch::~TrayHostWatch()
{
    if (m_connection && QAbstractEventDispatcher::instance())
        QAbstractEventDispatcher::instance()->removeNativeEventFilter(this);
}

bool TrayHostWatch::hasStatusNotifierHost() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService))
        return false;
    QDBusMessage read = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    read << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(read, QDBus::Block, kWatcherTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QString TrayHostWatch::statusNotifierHostProgram() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {};
    const QDBusReply<uint> pid = bus.interface()->servicePid(kWatcherService);
    if (!pid.isValid() || pid.value() == 0)
        return {};
    // The command line's first word; the process name alone is cut at 15 characters.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    const QByteArray command = commandLine.read(4096);
    return QFileInfo(QFile::decodeName(command.left(command.indexOf('\0')))).fileName();
}

bool TrayHostWatch::drawsItemLabels(const QString &program)
{
    static const QStringList labelHosts = {QStringLiteral("gnome-shell"),
                                           QStringLiteral("ayatana-indicator-application-service"),
                                           QStringLiteral("indicator-application-service")};
    return labelHosts.contains(program);
}

std::optional<QColor> TrayHostWatch::foregroundFromTrayColors(const std::uint32_t *values, int count)
{
    return PanelPalette::trayForeground(values, count);
}

void TrayHostWatch::recheckManager()
{
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (!connection || m_selection == XCB_ATOM_NONE)
        return;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr);
    const std::uint32_t owner = reply ? reply->owner : std::uint32_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (owner == m_manager)
        return;
    m_manager = owner;
    if (owner != XCB_WINDOW_NONE) {
        // Its end and its colour changes come to this client from now on. The xcb platform asks
        // for the structure events of the same window; this mask includes them.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, owner, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    readColors();
    emit xembedTrayChanged();
}

void TrayHostWatch::readColors()
{
    std::optional<QColor> foreground;
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (connection && m_manager != XCB_WINDOW_NONE && m_colorsAtom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, m_manager, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12),
            nullptr);
        if (reply && reply->format == 32) {
            foreground = foregroundFromTrayColors(
                static_cast<const std::uint32_t *>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    emit trayForegroundChanged();
}

bool TrayHostWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *notice = static_cast<const xcb_client_message_event_t *>(message);
        if (notice->type == m_managerAtom && notice->format == 32 && notice->data.data32[1] == m_selection)
            QMetaObject::invokeMethod(this, &TrayHostWatch::recheckManager, Qt::QueuedConnection);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        if (m_manager != 0 && destroyed->window == m_manager)
            QMetaObject::invokeMethod(this, &TrayHostWatch::recheckManager, Qt::QueuedConnection);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *changed = static_cast<const xcb_property_notify_event_t *>(message);
        if (m_manager != 0 && changed->window == m_manager && changed->atom == m_colorsAtom)
            QMetaObject::invokeMethod(this, &TrayHostWatch::readColors, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    // The platform handles every event as well.
    return false;
}

} // namespace tolvane
