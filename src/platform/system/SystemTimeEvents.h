#pragma once

#include <QObject>
#include <QTimer>

namespace tolvane {

// The calendar day turning over and the system clock being set. Tests emit the signals themselves.
class SystemTimeEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void dayChanged();
    void clockChanged();
};

// The kernel's notice that the wall clock was set (a realtime timerfd cancelled on set) and a timer
// at every local midnight, re-aimed whenever the clock is set.
class LocalSystemTimeEvents : public SystemTimeEvents {
    Q_OBJECT
public:
    explicit LocalSystemTimeEvents(QObject *parent = nullptr);
    ~LocalSystemTimeEvents() override;


private:
    bool armClockWatch();
    void onClockNotice();
    void armMidnight();

    int m_fd = -1;
    QTimer m_midnight;
};

} // namespace tolvane
