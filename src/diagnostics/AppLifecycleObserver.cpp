#include "diagnostics/AppLifecycleObserver.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/PowerEvents.h"

#include <QCoreApplication>
#include <QMap>

#include <cmath>

namespace tolvane {

namespace {
const QString kSleepMessage = QStringLiteral("sleep");
const QString kWakeMessage = QStringLiteral("wake");
const QString kTerminateMessage = QStringLiteral("app will terminate");
const QString kCensusMessage = QStringLiteral("widget install census");

void logLifecycle(const QString &message, const LogMetadata &metadata)
{
    DiagnosticsService::shared().log(message, LogLevel::info, LogCategory::lifecycle, metadata);
}
} // namespace

AppLifecycleObserver::AppLifecycleObserver(PowerEvents &powerEvents, WidgetCenter &widgetCenter)
    : m_powerEvents(powerEvents), m_widgetCenter(widgetCenter)
{}

AppLifecycleObserver::~AppLifecycleObserver()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        QObject::disconnect(connection);
}

void AppLifecycleObserver::start()
{
    WidgetInstallReporter::report(m_widgetCenter.currentConfigurations());

    m_observers.append(QObject::connect(&m_powerEvents, &PowerEvents::willSleep, [] {
        logLifecycle(kSleepMessage,
                     {{QStringLiteral("action"), LoggableValue::publicValue(QStringLiteral("slept"))}});
    }));
    m_observers.append(QObject::connect(&m_powerEvents, &PowerEvents::didWake, [] {
        logLifecycle(kWakeMessage,
                     {{QStringLiteral("action"), LoggableValue::publicValue(QStringLiteral("woke"))}});
    }));
    if (QCoreApplication *application = QCoreApplication::instance())
        m_observers.append(QObject::connect(application, &QCoreApplication::aboutToQuit, &logTermination));
}

void AppLifecycleObserver::logTermination()
{
    const DiagnosticsService &service = DiagnosticsService::shared();
    const double uptime = service.sessionUptime();
    const qint64 wholeSeconds = std::isfinite(uptime) ? qint64(std::trunc(uptime)) : 0;
    logLifecycle(
        kTerminateMessage,
        {{QStringLiteral("uptime_seconds"), LoggableValue::publicValue(QString::number(wholeSeconds))},
         {QStringLiteral("total_polls"), LoggableValue::publicValue(QString::number(service.totalPolls()))},
         {QStringLiteral("total_errors"),
          LoggableValue::publicValue(QString::number(service.totalErrors()))}});
}

namespace WidgetInstallReporter {

QString familyName(const QString &family)
{
    if (family == QLatin1String("small") || family == QLatin1String("medium") ||
        family == QLatin1String("large"))
        return family;
    return QStringLiteral("other");
}

void report(const std::expected<QList<WidgetPlacement>, Error> &configurations)
{
    if (!configurations)
        return;
    // Grouped by the family as recorded, so two unknown families give two "other" entries.
    QMap<QString, int> countByFamily;
    for (const WidgetPlacement &placement : *configurations)
        ++countByFamily[placement.family];
    QStringList texts;
    for (auto it = countByFamily.cbegin(); it != countByFamily.cend(); ++it)
        texts.append(familyName(it.key()) + u'=' + QString::number(it.value()));
    texts.sort();
    const QString families = texts.isEmpty() ? QStringLiteral("none") : texts.join(u',');

    DiagnosticsService::shared().signal(AnalyticsEvent::widgetsInstalled,
                                        {{QStringLiteral("count"), QString::number(configurations->size())},
                                         {QStringLiteral("families"), families}});
    logLifecycle(kCensusMessage, {{QStringLiteral("families"), LoggableValue::publicValue(families)}});
}

} // namespace WidgetInstallReporter

} // namespace tolvane
