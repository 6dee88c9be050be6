#include "widget/WidgetHostBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace tolvane {

namespace {
constexpr int kForwardTimeoutMs = 5000;
} // namespace

WidgetHostBus::WidgetHostBus(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{}

WidgetHostBus::~WidgetHostBus()
{
    if (m_registered) {
        m_connection.unregisterObject(kObjectPath);
        m_connection.unregisterService(kServiceName);
    }
}

WidgetHostBus::Role WidgetHostBus::start()
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return Role::unavailable;
    // Queueing is refused: a name already held means a host is running.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Role::unavailable;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Role::secondary;
    m_registered = m_connection.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    return Role::host;
}

bool WidgetHostBus::forwardAdd(WidgetFamily family) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kServiceName, QStringLiteral("Add"));
    call << widgetFamilyName(family);
    const QDBusMessage answer = m_connection.call(call, QDBus::Block, kForwardTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void WidgetHostBus::Add(const QString &family)
{
    const auto known = widgetFamilyFromName(family);
    if (known && m_addHandler)
        m_addHandler(*known);
}

} // namespace tolvane
