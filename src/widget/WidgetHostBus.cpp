#include "widget/WidgetHostBus.h"

#include "model/WidgetPlacements.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace tolvane {

namespace {
constexpr int kForwardTimeoutMs = 5000;
} // namespace

WidgetHostBus::WidgetHostBus(QDBusConnection connection, QString serviceName, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_serviceName(std::move(serviceName))
{}

WidgetHostBus::~WidgetHostBus()
{
    if (m_registered) {
        m_connection.unregisterObject(kObjectPath);
        m_connection.unregisterService(m_serviceName);
    }
}

WidgetHostBus::Role WidgetHostBus::start()
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return Role::unavailable;
    // Queueing is refused: a name already held means a host is running.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Role::unavailable;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Role::secondary;
    m_registered = m_connection.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    return Role::host;
}

QString WidgetHostBus::tooManyWidgetsMessage()
{
    return QStringLiteral("%1 widgets are placed already, which is as many as the host keeps; remove one first.")
        .arg(kWidgetPlacementsMaxCount);
}

std::expected<void, QString> WidgetHostBus::forwardAdd(WidgetFamily family) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_serviceName, kObjectPath, kServiceName, QStringLiteral("Add"));
    call << widgetFamilyName(family);
    const QDBusMessage answer = m_connection.call(call, QDBus::Block, kForwardTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return {};
    if (answer.errorName() == kTooManyWidgetsError)
        return std::unexpected(answer.errorMessage());
    return std::unexpected(QStringLiteral("the running widget host does not answer."));
}

void WidgetHostBus::Add(const QString &family)
{
    const auto known = widgetFamilyFromName(family);
    if (!known || !m_addHandler || m_addHandler(*known))
        return;
    if (calledFromDBus())
        sendErrorReply(kTooManyWidgetsError, tooManyWidgetsMessage());
}

} // namespace tolvane
