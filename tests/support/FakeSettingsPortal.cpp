#include "support/FakeSettingsPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QObject>
#include <QUuid>

namespace tolvane::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

QString keyOf(const QString &group, const QString &key)
{
    return group + u'\n' + key;
}

// Lives on the stand-in's thread and answers there.
class SettingsObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit SettingsObject(std::shared_ptr<FakeSettingsPortal::Values> values) : m_values(std::move(values))
    {}

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const std::optional<QVariant> value = find(group, key);
        // The portal's old method wraps the value in a second variant.
        return value ? QDBusVariant(QVariant::fromValue(QDBusVariant(*value))) : QDBusVariant();
    }

    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        const std::optional<QVariant> value = find(group, key);
        return value ? QDBusVariant(*value) : QDBusVariant();
    }

private:
    std::optional<QVariant> find(const QString &group, const QString &key)
    {
        QMutexLocker lock(&m_values->mutex);
        const auto it = m_values->values.constFind(keyOf(group, key));
        if (it != m_values->values.constEnd())
            return *it;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return std::nullopt;
    }

    std::shared_ptr<FakeSettingsPortal::Values> m_values;
};

} // namespace

FakeSettingsPortal::FakeSettingsPortal()
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::Id128))
{}

FakeSettingsPortal::~FakeSettingsPortal()
{
    if (m_started) {
        QDBusConnection bus(m_connectionName);
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    m_thread.quit();
    m_thread.wait();
}

bool FakeSettingsPortal::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    auto *object = new SettingsObject(m_values);
    object->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, object, &QObject::deleteLater);
    m_thread.start();
    m_started =
        bus.registerObject(kPath, object, QDBusConnection::ExportAllSlots) && bus.registerService(kService);
    return m_started;
}

void FakeSettingsPortal::set(const QString &group, const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_values->mutex);
    m_values->values.insert(keyOf(group, key), value);
}

void FakeSettingsPortal::change(const QString &group, const QString &key, const QVariant &value)
{
    set(group, key, value);
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(m_connectionName).send(signal);
}

} // namespace tolvane::test

#include "FakeSettingsPortal.moc"
