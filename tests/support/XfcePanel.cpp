/*
 * Runs xfce4-panel as a child process with settings of its own and reports what its status tray
 * and window look like. Starting writes the settings file, points both the process and the session
 * bus at the same folders, launches the panel and then polls the tray's watcher over D-Bus until a
 * host has registered. The tray items are read from that same watcher, while the window's place
 * comes from xdotool. Stopping waits for the watcher to leave the bus, so that one panel's tray is
 * not mistaken for the next one's.
 */
#include "support/XfcePanel.h"

#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTest>

namespace tolvane::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kPollMs = 100;

// One panel at the top, as long as the screen, holding `plugins` from left to right; the dark
// style Debian's default panel has. The tasklist lists every window of every workspace, one button
// each, so buttons can be counted.
QByteArray panelSettings(const QStringList &plugins)
{
    QByteArray ids;
    QByteArray names;
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        // The ids count from 1 and tie the two lists together: for a tasklist followed by a
        // systray, the panel lists ids 1 and 2, and the properties plugin-1 and plugin-2 name
        // them.
        const QByteArray id = QByteArray::number(i + 1);
        ids += "        <value type=\"int\" value=\"" + id + "\"/>\n";
        names +=
            "    <property name=\"plugin-" + id + "\" type=\"string\" value=\"" + plugins[i].toUtf8() + "\"";
        if (plugins[i] == QLatin1String("tasklist"))
            names += ">\n      <property name=\"grouping\" type=\"uint\" value=\"0\"/>\n"
                     "      <property name=\"include-all-workspaces\" type=\"bool\" value=\"true\"/>\n"
                     "      <property name=\"flat-buttons\" type=\"bool\" value=\"true\"/>\n"
                     "    </property>\n";
        else
            names += "/>\n";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
)" + ids + R"(      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
)" + names +
           R"(  </property>
</channel>
)";
}

// Gives an invalid value when the bus, the watcher or a proper reply is missing. Callers convert
// it directly: it reads as false for a flag and as an empty list for the items.
QVariant watcherProperty(const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking for the owner first avoids sending a call to a name nobody holds, which could make
    // the bus try to start a service for it.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService))
        return {};
    QDBusMessage read = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    read << kWatcherInterface << name;
    // Blocks for up to two seconds without running the event loop, so a polling caller can overrun
    // its own deadline by about that much.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The standard Get call wraps its result in a D-Bus variant, which has to be opened to reach
    // the value itself.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

XfcePanel::XfcePanel(QString folder, QStringList plugins)
    : m_folder(std::move(folder)), m_plugins(std::move(plugins))
{}

XfcePanel::~XfcePanel()
{
    // Returns at once if the panel was never started or has already ended.
    stop();
}

bool XfcePanel::isInstalled()
{
    return !QStandardPaths::findExecutable(kProgram).isEmpty();
}

bool XfcePanel::hasPlugin(const QString &name)
{
    // Looks only in the system-wide folder, so a plugin installed under another prefix counts as
    // absent.
    return QFileInfo::exists(QStringLiteral("/usr/share/xfce4/panel/plugins/%1.desktop").arg(name));
}

bool XfcePanel::writeSettings()
{
    // The part below "config" is where xfconf looks for a channel's file under XDG_CONFIG_HOME,
    // which start sets to this same folder.
    const QString channels = m_folder + QStringLiteral("/config/xfce4/xfconf/xfce-perchannel-xml");
    if (!QDir().mkpath(channels) || !QDir().mkpath(m_folder + QStringLiteral("/cache")) ||
        !QDir().mkpath(m_folder + QStringLiteral("/data")))
        return false;
    QSaveFile file(channels + QStringLiteral("/xfce4-panel.xml"));
    const QByteArray settings = panelSettings(m_plugins);
    // The file takes its final name only on commit, so a failed or short write leaves no
    // half-written settings behind.
    return file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size() && file.commit();
}

bool XfcePanel::start(int timeoutMs)
{
    if (!isInstalled()) {
        m_error = QStringLiteral("xfce4-panel is not installed (package xfce4-panel)");
        return false;
    }
    // The settings must be on disk before the launch, because the panel reads its layout as it
    // comes up.
    if (!writeSettings()) {
        m_error = QStringLiteral("cannot write the panel's settings into ") + m_folder;
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList folders = {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
                                 QStringLiteral("XDG_DATA_HOME")};
    const QStringList paths = {m_folder + QStringLiteral("/config"), m_folder + QStringLiteral("/cache"),
                               m_folder + QStringLiteral("/data")};
    // The panel's settings daemon is started by the bus: it must read the same private folders.
    using Variables = QMap<QString, QString>;
    // Qt can put this map into a message only once its type is registered with the D-Bus type
    // system.
    qDBusRegisterMetaType<Variables>();
    Variables activation;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        environment.insert(folders[i], paths[i]);
        activation.insert(folders[i], paths[i]);
    }
    // This changes the environment of every service the bus starts from now on, and stop does not
    // take it back. A service already running keeps the folders it was started with.
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(activation);
    if (QDBusConnection::sessionBus().call(update, QDBus::Block, 2000).type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("the session bus did not take the panel's folders");
        return false;
    }
    // No accessibility bus and no session manager: neither exists on the private display.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    m_process.setProcessEnvironment(environment);
    // Error output joins the normal output, so the failure message below can quote both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(kProgram, {});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("xfce4-panel did not start");
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // A running process is not enough: the tray is usable only once a host has registered with the
    // watcher. A watcher that is not there yet reads as false and keeps the loop going.
    while (!watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool()) {
        // A panel that has exited ends the wait early instead of using up the whole timeout.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the panel's status tray did not come up: ") +
                      QString::fromLocal8Bit(m_process.readAll()).trimmed();
            return false;
        }
        QTest::qWait(kPollMs);
    }
    return true;
}

void XfcePanel::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    XvfbSession::end(m_process);
    // Its plugins (and with them the watcher) end once the panel is gone.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDeadlineTimer deadline(5000);
    // A start that followed too soon would find the old watcher still registered and take the new
    // tray for ready. After five seconds the wait ends without reporting anything.
    while (bus.interface() && bus.interface()->isServiceRegistered(kWatcherService) && !deadline.hasExpired())
        QTest::qWait(kPollMs);
}

QStringList XfcePanel::registeredItems() const
{
    return watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
}

QRect XfcePanel::geometry() const
{
    QString shell;
    // A failed search, such as when no visible panel window exists, gives a null rectangle.
    if (XvfbSession::run(QStringLiteral("xdotool"),
                         {"search", "--onlyvisible", "--classname", kProgram, "getwindowgeometry", "--shell"},
                         &shell, 5000) != 0)
        return {};
    QMap<QString, int> values;
    for (const QString &line : shell.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        // Keeps lines of the form "WIDTH=1280" as a name and a number, and passes over blank ones.
        // A name that never appears reads as 0 below.
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

} // namespace tolvane::test
