/*
 * Tracks tray availability over two independent channels, D-Bus and X11. The StatusNotifier
 * questions go to the session bus afresh on every call, so nothing about the host is cached here,
 * while the XEmbed foreground is kept in a member and reread when the selection's owner or its
 * colour property changes. The signals carry no state: a listener such as TrayItem answers them by
 * asking the queries again.
 */
#include "app/TrayHostWatch.h"

#include "ui/kit/PanelPalette.h"
#include "ui/kit/XSelectionWatch.h"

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

} // namespace

TrayHostWatch::TrayHostWatch(QObject *parent)
    : QObject(parent),
      m_tray(new XSelectionWatch("_NET_SYSTEM_TRAY_S", XSelectionWatch::kOwnerPropertyChanges, this))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_busWatch = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_busWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &TrayHostWatch::statusNotifierHostChanged);
        // The owner watch alone is not enough: the watcher can be running before a host registers
        // with it. Its signal is forwarded straight into this object's own.
        bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SIGNAL(statusNotifierHostChanged()));
    }

    // Interned before the first read, because readColors() skips the property while the atom is
    // none.
    m_colorsAtom = m_tray->internAtom("_NET_SYSTEM_TRAY_COLORS");
    connect(m_tray, &XSelectionWatch::ownerChanged, this, [this] {
        // The colour is read before the tray change is announced, so a listener that builds its
        // icon in response already sees the new tray's foreground.
        readColors();
        emit xembedTrayChanged();
    });
    connect(m_tray, &XSelectionWatch::ownerPropertyChanged, this, [this](std::uint32_t atom) {
        if (atom == m_colorsAtom)
            readColors();
    });
    readColors();
}

TrayHostWatch::~TrayHostWatch() = default;

bool TrayHostWatch::hasXEmbedTray() const
{
    return m_tray->owner() != 0;
}

bool TrayHostWatch::hasStatusNotifierHost() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The registration check comes first, so no blocking call is made to a name that nobody owns.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService))
        return false;
    QDBusMessage read = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    read << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(read, QDBus::Block, kWatcherTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, hence the two unwrapping steps. A reply
    // of another type ends as an invalid variant, which reads as false.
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
    // Arguments are separated by NUL bytes: "/usr/bin/gnome-shell\0--replace" becomes
    // "gnome-shell", the form drawsItemLabels() compares with.
    return QFileInfo(QFile::decodeName(command.left(command.indexOf('\0')))).fileName();
}

bool TrayHostWatch::drawsItemLabels(const QString &program)
{
    static const QStringList labelHosts = {QStringLiteral("gnome-shell"),
                                           QStringLiteral("ayatana-indicator-application-service"),
                                           QStringLiteral("indicator-application-service")};
    // An exact, case-sensitive match; an empty name, from a failed lookup, counts as a host that
    // draws no labels.
    return labelHosts.contains(program);
}

std::optional<QColor> TrayHostWatch::foregroundFromTrayColors(const std::uint32_t *values, int count)
{
    return PanelPalette::trayForeground(values, count);
}

void TrayHostWatch::readColors()
{
    std::optional<QColor> foreground;
    auto *connection = static_cast<xcb_connection_t *>(m_tray->connection());
    const std::uint32_t manager = m_tray->owner();
    if (connection && manager != XCB_WINDOW_NONE && m_colorsAtom != XCB_ATOM_NONE) {
        // The length of 12 counts 32-bit units, while the value length comes back in bytes: a full
        // property is 48 bytes, and 48 / 4 gives 12 values.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, manager, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12),
            nullptr);
        // A property that is not set still yields a reply, with format 0, so the foreground stays
        // empty.
        if (reply && reply->format == 32) {
            foreground = foregroundFromTrayColors(
                static_cast<const std::uint32_t *>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    // Listeners hear only real changes, including the one from a colour to none when the tray
    // leaves; TrayItem redraws its icon on each signal.
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    emit trayForegroundChanged();
}

} // namespace tolvane
