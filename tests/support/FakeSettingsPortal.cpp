/*
 * Answers settings questions over D-Bus from a table that the test fills. The test's calls and the
 * SettingsObject on the worker thread share one Values, guarded by its mutex: set() writes it, and
 * a Read or ReadOne arriving from the bus looks it up, builds the reply and either sends it or
 * queues it while answers are held. Values is held by shared pointers, so it lasts as long as
 * either side needs it. start() must succeed before anyone on the bus gets an answer.
 */
#include "support/FakeSettingsPortal.h"

#include <QCoreApplication>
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

// The line break keeps the two parts apart: without it "a" with "bc" and "ab" with "c" would share
// one entry.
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
        // The portal's old method wraps the value in a second variant.
        return answer(group, key, [](const QVariant &value) {
            // For a stored 1 the caller gets a variant holding a variant holding 1, and has to
            // unwrap it twice; ReadOne needs one step.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
        });
    }

    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        return answer(group, key, [](const QVariant &value) { return QDBusVariant(value); });
    }

private:
    // The value, wrapped by `wrap`, or the portal's error; kept for later while answers are held.
    template <typename Wrap> QDBusVariant answer(const QString &group, const QString &key, Wrap wrap)
    {
        // The lock is held from the lookup to the sending or queueing, so releaseAnswers() cannot
        // run between the check of `holding` and the append and leave a reply stranded in the
        // list.
        QMutexLocker lock(&m_values->mutex);
        const auto it = m_values->values.constFind(keyOf(group, key));
        const QDBusMessage reply =
            it != m_values->values.constEnd()
                ? message().createReply(QVariant::fromValue(wrap(*it)))
                : message().createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("Requested setting not found"));
        // Stops Qt from replying with the slot's return value; the empty variant returned below
        // never reaches the caller. Errors take this path as well, so a "not found" can be held
        // back too.
        setDelayedReply(true);
        if (m_values->holding)
            m_values->held.append(reply);
        else
            connection().send(reply);
        return {};
    }

    std::shared_ptr<FakeSettingsPortal::Values> m_values;
};

} // namespace

// Connection names are shared across the process, so a random one gives each instance its own
// connection.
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
    // Ending the thread fires `finished`, which deletes the SettingsObject. For a thread that was
    // never started both calls do nothing.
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
    // The object goes up before the name is claimed, so whoever sees the name appear finds the
    // object already there.
    m_started =
        bus.registerObject(kPath, object, QDBusConnection::ExportAllSlots) && bus.registerService(kService);
    return m_started;
}

void FakeSettingsPortal::set(const QString &group, const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_values->mutex);
    m_values->values.insert(keyOf(group, key), value);
}

void FakeSettingsPortal::holdAnswers()
{
    QMutexLocker lock(&m_values->mutex);
    m_values->holding = true;
}

void FakeSettingsPortal::releaseAnswers()
{
    // Held replies go out under the lock, so a question answered after the release cannot overtake
    // them.
    QMutexLocker lock(&m_values->mutex);
    m_values->holding = false;
    const QDBusConnection bus(m_connectionName);
    for (const QDBusMessage &reply : std::as_const(m_values->held))
        bus.send(reply);
    m_values->held.clear();
}

int FakeSettingsPortal::heldAnswers() const
{
    QMutexLocker lock(&m_values->mutex);
    return int(m_values->held.size());
}

void FakeSettingsPortal::awaitAnswersSent() const
{
    // Replies on one connection arrive in order, so once this one is back the earlier ones are
    // too, and processEvents() hands them to their receivers. The question must go through
    // sessionBus(), the connection being flushed, and answers must not be on hold, or this one
    // would be held as well. Its content is irrelevant: an error reply serves equally.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    QDBusConnection::sessionBus().call(read);
    QCoreApplication::processEvents();
}

void FakeSettingsPortal::change(const QString &group, const QString &key, const QVariant &value)
{
    set(group, key, value);
    // The value is stored before the signal leaves, so a listener that reads again on the signal
    // gets the new one. The signal wraps it once, unlike Read.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(m_connectionName).send(signal);
}

} // namespace tolvane::test

#include "FakeSettingsPortal.moc"
