#include "platform/system/PortalSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace tolvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

QString keyOf(const QString &group, const QString &key)
{
    return group + u'\n' + key;
}

} // namespace

PortalSettings::PortalSettings(QObject *parent) : QObject(parent)
{
    // The change's slot names the type: a program that used no variant of the bus before would not
    // know it, and its connection would fail.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The changes are heard whether a portal runs yet or not. Naming the portal's service here would
    // have Qt ask the bus for its owner and wait for the answer, so the sender is checked on arrival
    // against the owner learnt below.
    bus.connect(QString(), kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // A portal started after the program (by hand, or by the session after it) is asked as it comes.
    auto *owners = new QDBusServiceWatcher(kPortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_owner = newOwner;
                m_ownerChanged = true;
                if (!newOwner.isEmpty())
                    askAll();
            });
    const QDBusMessage ownerQuestion =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
        << kPortalService;
    auto *owner = new QDBusPendingCallWatcher(bus.asyncCall(ownerQuestion), this);
    connect(owner, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QString> reply = *call;
        // A change of owner heard meanwhile is newer than this answer.
        if (!m_ownerChanged && !reply.isError())
            m_owner = reply.value();
    });
}

void PortalSettings::askAll()
{
    for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it) {
        const qsizetype split = it.key().indexOf(u'\n');
        ask(it.key().left(split), it.key().mid(split + 1));
    }
}

QVariant PortalSettings::unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void PortalSettings::follow(const QString &group, const QString &key)
{
    const QString followed = keyOf(group, key);
    if (m_followed.contains(followed))
        return;
    m_followed.insert(followed, 0);
    ask(group, key);
}

void PortalSettings::ask(const QString &group, const QString &key)
{
    // Without a bus nothing is stated, as before any answer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // "Read" rather than "ReadOne": every version of the portal answers it. The call starts a portal
    // the bus can start; the bus's own time-out leaves it the seconds that may take.
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << group << key;
    auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    const quint64 changesBefore = m_followed.value(keyOf(group, key));
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, group, key, changesBefore](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (m_followed.value(keyOf(group, key)) != changesBefore)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError()) {
                    emit settingChanged(group, key, std::nullopt);
                    return;
                }
                emit settingChanged(group, key, unwrapped(reply.value().variant()));
            });
}

void PortalSettings::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // Any program on the bus may send a signal of this name; only the portal's count.
    if (!calledFromDBus() || m_owner.isEmpty() || message().service() != m_owner)
        return;
    const auto followed = m_followed.find(keyOf(group, key));
    if (followed != m_followed.end())
        ++*followed;
    emit settingChanged(group, key, unwrapped(value.variant()));
}

} // namespace tolvane
