/*
 * Runs the indicator service as a child process and asks it over the session bus which items it
 * holds. start() launches it and polls until its bus names are registered, after which
 * shownItems() can query it. stop(), which the destructor also calls, ends the process. A failed
 * start() leaves its reason in m_error.
 */
#include "support/IndicatorService.h"

#include "support/XvfbSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

namespace tolvane::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kService = QStringLiteral("org.ayatana.indicator.application");
const QString kServicePath = QStringLiteral("/org/ayatana/indicator/application/service");
const QString kServiceInterface = QStringLiteral("org.ayatana.indicator.application.service");

// Both names are needed: the watcher's name alone does not show that the service which answers
// shownItems() is on the bus.
bool watcherKept()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherService) &&
           bus.interface()->isServiceRegistered(kService);
}

} // namespace

IndicatorService::~IndicatorService()
{
    stop();
}

bool IndicatorService::isInstalled()
{
    return QFileInfo(kProgram).isExecutable();
}

bool IndicatorService::start(int timeoutMs)
{
    if (!isInstalled()) {
        m_error = QStringLiteral("the indicator service is not installed (package %1)").arg(kPackage);
        return false;
    }
    // Merging the channels puts the program's error output into the message built below when the
    // watcher is not taken.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(kProgram, {});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("the indicator service did not start");
        return false;
    }
    // Counted from here, so the wait for the launch above comes on top of timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!watcherKept()) {
        // A process that has already exited ends the wait early.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the indicator service did not take the watcher: ") +
                      QString::fromLocal8Bit(m_process.readAll()).trimmed();
            return false;
        }
        // qWait() keeps the event loop running, which lets m_process notice an exit.
        QTest::qWait(100);
    }
    return true;
}

void IndicatorService::stop()
{
    XvfbSession::end(m_process);
}

QList<IndicatorService::Shown> IndicatorService::shownItems() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("GetApplications"));
    // Blocks for up to 5 seconds. An error or timeout gives an empty list, the same answer as a
    // service without items.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    QList<Shown> shown;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return shown;
    // a(sisossssss): icon name, position, bus name, object path, icon theme path, label, guide,
    // accessible description, hint, title.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString iconName;
        int position = 0;
        QString busName;
        QDBusObjectPath path;
        QString themePath;
        QString label;
        QString guide;
        QString description;
        QString hint;
        QString title;
        list.beginStructure();
        // The argument is read in sequence, so every field has to be taken in signature order,
        // including those not kept.
        list >> iconName >> position >> busName >> path >> themePath >> label >> guide >> description >>
            hint >> title;
        list.endStructure();
        shown.append({iconName, label, title});
    }
    list.endArray();
    return shown;
}

} // namespace tolvane::test
