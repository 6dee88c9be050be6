#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tolvane {

// The four sleep and wake notices of the machine and its displays.
class PowerEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
};

// Listens to logind's PrepareForSleep (system bus) and the screensaver's ActiveChanged (session
// bus). Silent when a bus or a service is missing. Only signals from the named services count.
class DBusPowerEvents : public PowerEvents {
    Q_OBJECT
public:
    explicit DBusPowerEvents(QObject *parent = nullptr);
    // For tests: listen on the given connections instead of the system and session buses.
    DBusPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent = nullptr);

    bool listensForMachineSleep() const { return m_machine; }
    bool listensForScreenSleep() const { return m_screens; }

private slots:
    void onPrepareForSleep(bool sleeping);
    void onScreenSaverActiveChanged(bool active);

private:
    void subscribe(QDBusConnection systemBus, QDBusConnection sessionBus);

    bool m_machine = false;
    bool m_screens = false;
};

} // namespace tolvane
