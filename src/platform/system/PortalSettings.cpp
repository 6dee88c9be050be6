#include "platform/system/PortalSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tolvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
// The portal answers at once or not at all; a start-up must not hang on it.
constexpr int kPortalTimeoutMs = 250;

} // namespace

PortalSettings::PortalSettings(QObject *parent) : QObject(parent)
{
    // The change's slot names the type: a program that used no variant of the bus before would not
    // know it, and its connection would fail.
    qRegisterMetaType<QDBusVariant>();
}

QVariant PortalSettings::unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool PortalSettings::listen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortalService))
        return false;
    if (!m_listening) {
        m_listening =
            bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
    return true;
}

std::optional<QVariant> PortalSettings::read(const QString &group, const QString &key)
{
    if (!listen())
        return std::nullopt;
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << group << key;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapped(reply.arguments().constFirst());
}

void PortalSettings::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    emit settingChanged(group, key, unwrapped(value.variant()));
}

} // namespace tolvane
