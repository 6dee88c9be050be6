/*
 * Plays the watcher and the panel against a tray item. start() puts a WatcherObject with its
 * adaptor on a separate thread and claims the watcher's name. An item that registers is recorded
 * in WatcherState and announced by a signal that crosses to this object's thread, where the
 * listener is subscribed to the item's label signal. The host-side calls go to the first recorded
 * item over the same connection and find menu entries by walking the menu's layout. WatcherState
 * is guarded by its mutex and lives as long as the WatcherObject, which fixes the order of steps
 * in stop().
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QUuid>

namespace tolvane::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int kCallTimeoutMs = 5000;

// One entry of a dbusmenu "EventGroup" call, (isvu), as a host writes it.
struct HostMenuEvent {
    int id = 0;
    QString eventId;
    uint timestamp = 0;
};

// The order of the fields is the wire signature (isvu) and must match the reading operator. The
// variant is the event's data, for which a click here sends the integer 0.
QDBusArgument &operator<<(QDBusArgument &argument, const HostMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << QDBusVariant(QVariant(0)) << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, HostMenuEvent &event)
{
    // The data has to be read to get to the timestamp behind it, and is then dropped.
    QDBusVariant data;
    argument.beginStructure();
    argument >> event.id >> event.eventId >> data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// Qt can only marshal a custom type inside a QVariant once it is registered, and the list needs
// its own registration beside its element. The static makes this happen once, however often
// entries are clicked.
void registerHostMenuEvent()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<HostMenuEvent>();
        qDBusRegisterMetaType<QList<HostMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The watcher's state, shared between its thread and the test's.
struct WatcherState {
    mutable QMutex mutex;
    QStringList items;
    QStringList labels;
};

// Carries the adaptor, which is the part exported on the bus, and refers to the state without
// owning it.
class WatcherObject : public QObject {
    Q_OBJECT
public:
    WatcherObject(WatcherState &state, bool withHost) : m_state(state), m_withHost(withHost) {}
    WatcherState &m_state;
    bool m_withHost;
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit WatcherAdaptor(WatcherObject *watcher) : QDBusAbstractAdaptor(watcher), m_watcher(watcher)
    {
        // The signals to publish are the adaptor's own; there are none on the parent object to
        // pass on.
        setAutoRelaySignals(false);
    }

    QStringList registeredItems() const
    {
        QMutexLocker lock(&m_watcher->m_state.mutex);
        return m_watcher->m_state.items;
    }
    bool hostRegistered() const { return m_watcher->m_withHost; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        {
            // The inner scope drops the lock before the signal is emitted, so a directly called
            // receiver could read the items without deadlocking on this non-recursive mutex. A
            // service that registers twice is listed once but announced both times.
            QMutexLocker lock(&m_watcher->m_state.mutex);
            if (!m_watcher->m_state.items.contains(service))
                m_watcher->m_state.items.append(service);
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    WatcherObject *m_watcher;
};

// Receives the items' label signals on the test's thread.
class LabelListener : public QObject {
    Q_OBJECT
public:
    explicit LabelListener(WatcherState &state) : m_state(state) {}
public slots:
    void onNewLabel(const QString &label, const QString &)
    {
        QMutexLocker lock(&m_state.mutex);
        m_state.labels.append(label);
    }

private:
    WatcherState &m_state;
};

// The header knows the watcher only as a QObject, so the cast back happens here. The pointer must
// not be null; callers check that first.
WatcherState &stateOf(QObject *watcher)
{
    return static_cast<WatcherObject *>(watcher)->m_state;
}

// Reads one layout node, (ia{sv}av): id, properties, children. Only the root's direct children
// yield labels. `ids`, if given, gets one id per label, separators included, so that an index into
// the labels also fits the ids.
QStringList labelsOf(const QDBusArgument &argument, QList<int> *ids)
{
    QStringList labels;
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child comes wrapped in a variant, whose content is still marshalled and must be
        // taken apart by hand.
        const QDBusArgument childArgument = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        childArgument.beginStructure();
        childArgument >> childId >> childProperties;
        childArgument.beginArray();
        // Grandchildren are skipped, but have to be consumed before the array and the structure
        // can be closed.
        while (!childArgument.atEnd()) {
            QDBusVariant ignored;
            childArgument >> ignored;
        }
        childArgument.endArray();
        childArgument.endStructure();
        if (childProperties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            labels.append(QStringLiteral("-"));
        } else {
            // A doubled underscore stands for a literal one in menu labels: "a__b" becomes "a_b".
            // A single underscore, the mnemonic mark, stays in the text.
            labels.append(childProperties.value(QStringLiteral("label")).toString().replace(QStringLiteral("__"),
                                                                                            QStringLiteral("_")));
        }
        if (ids)
            ids->append(childId);
    }
    argument.endArray();
    argument.endStructure();
    return labels;
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool withHost)
    : m_withHost(withHost),
      m_connectionName(QStringLiteral("fake-watcher-") + QUuid::createUuid().toString(QUuid::Id128))
{}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
}

bool FakeStatusNotifierWatcher::start()
{
    // Makes a second start() a restart with an empty state.
    stop();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    auto *state = new WatcherState;
    m_thread = std::make_unique<QThread>();
    auto *watcher = new WatcherObject(*state, m_withHost);
    new WatcherAdaptor(watcher);
    watcher->moveToThread(m_thread.get());
    m_thread->start();
    m_watcher = watcher;
    m_listener = new LabelListener(*state);
    // The state goes when the watcher object is destroyed, not before, because calls running on
    // the thread still use it.
    connect(watcher, &QObject::destroyed, [state] { delete state; });
    // With `this` as context the lambda runs on this object's thread, although the adaptor emits
    // on the watcher's. It subscribes to the labels before emitting itemRegistered, so a label
    // changed in response to that signal is heard.
    connect(static_cast<WatcherAdaptor *>(watcher->findChild<QDBusAbstractAdaptor *>()),
            &WatcherAdaptor::StatusNotifierItemRegistered, this, [this, bus](const QString &service) {
                // The captured connection is const inside the lambda and connect() is not, hence
                // the copy, which refers to the same connection.
                QDBusConnection(bus).connect(service, kItemPath, kItemInterface, QStringLiteral("XAyatanaNewLabel"),
                                             m_listener, SLOT(onNewLabel(QString, QString)));
                emit itemRegistered(service);
            });
    // The name comes last, so that an item that sees it appear can register at once. When this
    // returns false the thread is already running, and stop() or the destructor ends it.
    return bus.registerObject(kWatcherPath, watcher, QDBusConnection::ExportAdaptors) &&
           bus.registerService(kWatcherService);
}

void FakeStatusNotifierWatcher::stop()
{
    // No thread means never started or already stopped, so repeated calls do nothing.
    if (!m_thread)
        return;
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(kWatcherService);
    bus.unregisterObject(kWatcherPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The listener refers to the state that is deleted along with the watcher, so it has to go
    // first.
    delete m_listener;
    m_listener = nullptr;
    // The watcher belongs to the other thread and must be deleted there, so the request is posted
    // to it before the thread is told to quit.
    QMetaObject::invokeMethod(m_watcher, &QObject::deleteLater);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_watcher = nullptr;
}

QStringList FakeStatusNotifierWatcher::items() const
{
    if (!m_watcher)
        return {};
    QMutexLocker lock(&stateOf(m_watcher).mutex);
    return stateOf(m_watcher).items;
}

QStringList FakeStatusNotifierWatcher::announcedLabels() const
{
    if (!m_watcher)
        return {};
    QMutexLocker lock(&stateOf(m_watcher).mutex);
    return stateOf(m_watcher).labels;
}

QString FakeStatusNotifierWatcher::itemService() const
{
    const QStringList registered = items();
    return registered.isEmpty() ? QString() : registered.first();
}

QVariant FakeStatusNotifierWatcher::itemProperty(const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(itemService(), kItemPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kItemInterface << name;
    // BlockWithGui keeps the event loop running during the wait, so an item living on the calling
    // thread can answer; a plain blocking call would leave it no chance until the timeout.
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(get, QDBus::BlockWithGui, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a variant, which is removed here. An error, a timeout or an empty
    // reply gives an invalid QVariant instead.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool FakeStatusNotifierWatcher::activate(int x, int y) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(itemService(), kItemPath, kItemInterface, QStringLiteral("Activate"));
    call << x << y;
    return QDBusConnection(m_connectionName).call(call, QDBus::BlockWithGui, kCallTimeoutMs).type() ==
           QDBusMessage::ReplyMessage;
}

bool FakeStatusNotifierWatcher::secondaryActivateWithoutPoint() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), kItemPath, kItemInterface,
                                                       QStringLiteral("XAyatanaSecondaryActivate"));
    // The C++ type decides the D-Bus type: this goes out as `u`, while a bare 0 would go out as
    // `i` and not match the method's signature.
    call << uint(0);
    return QDBusConnection(m_connectionName).call(call, QDBus::BlockWithGui, kCallTimeoutMs).type() ==
           QDBusMessage::ReplyMessage;
}

QStringList FakeStatusNotifierWatcher::menuLabels() const
{
    const QString menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // An empty string is not a valid object path, so an item without a menu is asked at "/"
    // instead.
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), menuPath.isEmpty() ? QStringLiteral("/") : menuPath,
                                                       kMenuInterface, QStringLiteral("GetLayout"));
    // Asks from the root (0), to full depth (-1), for all properties (empty list). The reply holds
    // a revision first and the layout second, hence the check for two arguments.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(call, QDBus::BlockWithGui, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    return labelsOf(reply.arguments().at(1).value<QDBusArgument>(), nullptr);
}

bool FakeStatusNotifierWatcher::clickMenuEntry(const QString &label, bool asGroup) const
{
    const QString menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QDBusMessage layout =
        QDBusMessage::createMethodCall(itemService(), menuPath, kMenuInterface, QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList();
    QDBusConnection bus(m_connectionName);
    const QDBusMessage reply = bus.call(layout, QDBus::BlockWithGui, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return false;
    QList<int> ids;
    // The first entry with this label is taken when several share it. The label is compared after
    // unescaping, so pass it as menuLabels() gives it.
    const qsizetype index = labelsOf(reply.arguments().at(1).value<QDBusArgument>(), &ids).indexOf(label);
    if (index < 0)
        return false;
    QDBusMessage event = QDBusMessage::createMethodCall(itemService(), menuPath, kMenuInterface,
                                                        asGroup ? QStringLiteral("EventGroup") : QStringLiteral("Event"));
    if (asGroup) {
        registerHostMenuEvent();
        event << QVariant::fromValue(QList<HostMenuEvent>{{ids.at(index), QStringLiteral("clicked"), 0u}});
    } else {
        event << ids.at(index) << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    }
    // True means that the item answered the call, not that the click had an effect.
    return bus.call(event, QDBus::BlockWithGui, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace tolvane::test

#include "FakeStatusNotifierWatcher.moc"
