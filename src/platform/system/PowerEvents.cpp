#include "platform/system/PowerEvents.h"

namespace tolvane {

namespace {
constexpr auto kLogindService = "org.freedesktop.login1";
constexpr auto kLogindPath = "/org/freedesktop/login1";
constexpr auto kLogindInterface = "org.freedesktop.login1.Manager";
constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";
} // namespace

DBusPowerEvents::DBusPowerEvents(QObject *parent) : PowerEvents(parent)
{
    subscribe(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

DBusPowerEvents::DBusPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : PowerEvents(parent)
{
    subscribe(std::move(systemBus), std::move(sessionBus));
}

void DBusPowerEvents::subscribe(QDBusConnection systemBus, QDBusConnection sessionBus)
{
    if (systemBus.isConnected()) {
        m_machine = systemBus.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                                      QString::fromLatin1(kLogindInterface),
                                      QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    }
    if (sessionBus.isConnected()) {
        m_screens = sessionBus.connect(
            QString::fromLatin1(kScreenSaverService), QString::fromLatin1(kScreenSaverPath),
            QString::fromLatin1(kScreenSaverInterface), QStringLiteral("ActiveChanged"), this,
            SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void DBusPowerEvents::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

void DBusPowerEvents::onScreenSaverActiveChanged(bool active)
{
    if (active)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

} // namespace tolvane
