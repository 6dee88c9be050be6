#pragma once

#include "model/WidgetPlacements.h"
#include "platform/async/Error.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <expected>

namespace tolvane {

class PowerEvents;
class WidgetCenter;

// Gives the diagnostic log a record of what happens to the process around the user's work: the
// machine sleeping and waking, and the program ending with the run's totals. It only logs. Its
// start also takes the one-time census of the placed desktop widgets.
// Linux has no source for the thermal-state notice, so there is none.
class AppLifecycleObserver {
public:
    AppLifecycleObserver(PowerEvents &powerEvents, WidgetCenter &widgetCenter);
    ~AppLifecycleObserver();
    AppLifecycleObserver(const AppLifecycleObserver &) = delete;
    AppLifecycleObserver &operator=(const AppLifecycleObserver &) = delete;

    // Once, on the main thread, as the last step of start-up.
    void start();

    // The "app will terminate" line; called when the application is about to quit.
    static void logTermination();

private:
    PowerEvents &m_powerEvents;
    WidgetCenter &m_widgetCenter;
    QList<QMetaObject::Connection> m_observers;
};

namespace WidgetInstallReporter {

// "small", "medium" and "large"; any other family is "other".
QString familyName(const QString &family);
// Counts the placed widgets by family and reports them as the "widgets_installed" signal and a log
// line. A failed query reports nothing.
void report(const std::expected<QList<WidgetPlacement>, Error> &configurations);

} // namespace WidgetInstallReporter

} // namespace tolvane
