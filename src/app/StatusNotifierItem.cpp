/*
 * Publishes a tray item and its menu on D-Bus, using the StatusNotifierItem and dbusmenu
 * interfaces. StatusNotifierItem holds the state, while two adaptors translate bus calls into
 * calls on it and its signals into bus signals; the menu has an object of its own.
 * registerWithWatcher() puts both objects and the service name on the bus, then announces the name
 * to the watcher. menuLayout() asks for the entries afresh, numbers them and remembers them, and
 * menuEvent() later resolves a click against that remembered list. The custom types must be
 * registered with QtDBus before the objects are exported.
 */
#include "app/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QtEndian>

#include <algorithm>
#include <atomic>

namespace tolvane {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// The error texts of calls the item refuses.
const QString kTooManyEntries = QStringLiteral("Too many menu entries in one call");
const QString kTooManyNames = QStringLiteral("Too many property names in one call");
const QString kNameTooLong = QStringLiteral("Name too long");
const QString kUnknownEntry = QStringLiteral("No such menu entry");
const QString kUnknownProperty = QStringLiteral("No such property");
const QString kUnknownOrientation = QStringLiteral("No such scroll direction");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// Bounds how long registerWithWatcher() can block its caller on a watcher that does not answer.
constexpr int kWatcherTimeoutMs = 2000;

// "Save_as" is sent as "Save__as", which the host shows with a single underscore.
QString menuText(const QString &text)
{
    // dbusmenu marks access keys with "_": a literal one is doubled.
    QString escaped = text;
    return escaped.replace(u'_', QStringLiteral("__"));
}

} // namespace

// Packs the image row by row, four bytes a pixel in the order alpha, red, green, blue, with no gap
// between rows. A 22 x 22 image takes 22 * 22 * 4 = 1936 bytes; a null image gives zero sizes and
// no bytes.
SniIconPixmap StatusNotifierItem::wirePixmap(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniIconPixmap icon{argb.width(), argb.height(), {}};
    // Widened before multiplying, so that a large image does not overflow int.
    icon.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(icon.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        // ARGB32 pixels are stored in the machine's byte order, while the bus format wants the
        // highest byte first: 0x80FF0000 leaves as 80 FF 00 00 on every machine.
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return icon;
}

// MARK: wire forms

QDBusArgument &operator<<(QDBusArgument &argument, const SniIconPixmap &icon)
{
    // The order and types of the fields written here make up the D-Bus signature, so the reading
    // operator must take the same fields in the same order. This holds for each pair of operators
    // below.
    argument.beginStructure();
    argument << icon.width << icon.height << icon.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniIconPixmap &icon)
{
    argument.beginStructure();
    argument >> icon.width >> icon.height >> icon.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icons << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icons >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // Each child travels inside a variant because a D-Bus signature cannot refer to itself, and a
    // layout item contains layout items. An item without children still writes the empty array, as
    // the signature requires it.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The target may be a reused item, whose earlier children would otherwise stay in front of the
    // ones read.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        DBusMenuLayoutItem child;
        const QVariant value = wrapped.variant();
        // A child that came over the wire is still a marshalled argument and is read by this same
        // operator, one level down. A child that never left the process holds the item itself and
        // is only copied out.
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> child;
        else
            child = value.value<DBusMenuLayoutItem>();
        item.children.push_back(std::move(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerStatusNotifierTypes()
{
    static std::atomic_bool done = false;
    // exchange() returns the previous value, so only the first call goes on to the registrations;
    // every further item returns here.
    if (done.exchange(true))
        return;
    // A list needs its own registration besides that of its element: QtDBus does not derive one
    // from the other, and leaves members with an unregistered type off the bus.
    qDBusRegisterMetaType<SniIconPixmap>();
    qDBusRegisterMetaType<SniIconPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
}

// MARK: the item's interface

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tolvane::SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(tolvane::SniIconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(tolvane::SniIconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(tolvane::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item)
    {
        // The item's signals have other names than the bus signals, so relaying by name would not
        // match them; they are connected one by one instead.
        setAutoRelaySignals(false);
        connect(item, &StatusNotifierItem::labelChanged, this, &StatusNotifierItemAdaptor::XAyatanaNewLabel);
        // The icon and tool tip signals carry no data: the host reads the properties again when it
        // gets them. The label signal brings the new text with it.
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("app.tolvane.Tolvane"); }
    QString title() const { return StatusNotifierItem::kTitle; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return m_item->iconThemePath(); }
    QString iconName() const { return m_item->iconName(); }
    SniIconPixmapList iconPixmap() const { return m_item->iconPixmaps(); }
    // Shared by the name properties for which the item has nothing to offer; noPixmaps() does the
    // same for the pixmap ones.
    QString empty() const { return {}; }
    SniIconPixmapList noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return m_item->toolTip(); }
    // Tells the host that a plain click should call Activate() and not open the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::kMenuPath); }
    QString label() const { return m_item->label(); }
    QString labelGuide() const { return StatusNotifierItem::kLabelGuide; }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y) { emit m_item->activateRequested(QPoint(x, y)); }
    // A middle click does what a click does: there is one thing to open.
    void SecondaryActivate(int x, int y) { emit m_item->activateRequested(QPoint(x, y)); }
    // The indicator service's middle click, which says nothing of where.
    void XAyatanaSecondaryActivate(uint timestamp)
    {
        Q_UNUSED(timestamp);
        // A default point is (0, 0), for which isNull() is true. A receiver cannot tell it from a
        // click in the very corner of the screen.
        emit m_item->activateRequested(QPoint());
    }
    // Hosts show the dbusmenu menu themselves; a host that asks the item instead gets nothing.
    void ContextMenu(int, int) {}
    // Scrolling changes nothing; a direction that is none gets an error.
    void Scroll(int, const QString &orientation)
    {
        // The length is tested first, so an overlong text is not compared at all. Case does not
        // matter: "Vertical" passes, while "diagonal" is answered with an error. The reply is sent
        // only for a call from the bus, as a direct call has no message to answer.
        if (orientation.size() > StatusNotifierItem::kLongestName ||
            (orientation.compare(QLatin1String("vertical"), Qt::CaseInsensitive) != 0 &&
             orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) != 0))
            if (m_item->calledFromDBus())
                m_item->sendErrorReply(QDBusError::InvalidArgs, kUnknownOrientation);
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    StatusNotifierItem *m_item;
};

// MARK: the menu's interface

// The object the menu is published on: it carries the call being answered, so that the menu's
// methods can answer with an error.
class DBusMenuObject : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
};

// Answers hosts about a menu of one level: a root with id 0 and its entries. The item supplies the
// data, but errors go through the menu object, since the call arrives on that object and only its
// context knows the message to answer. Reading the layout runs menuLayout(), so even a query can
// raise the revision and send LayoutUpdated.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(DBusMenuObject *menuObject, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(menuObject), m_context(menuObject), m_item(item)
    {
        setAutoRelaySignals(false);
        connect(item, &StatusNotifierItem::menuLayoutChanged, this, &DBusMenuAdaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const
    {
        return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // Returns the revision and fills in the layout. The recursion depth has no effect, as there is
    // only one level, and the property names are checked against the limits but do not filter:
    // every property is sent. Parent 0 gives the whole menu, another id just that entry or
    // separator, without children.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   tolvane::DBusMenuLayoutItem &layout)
    {
        Q_UNUSED(recursionDepth);
        if (!acceptNames(propertyNames))
            return 0;
        // Must come before menuRevision() is read, because building the layout may raise the
        // revision; the other order could pair a new layout with an old number.
        DBusMenuLayoutItem root = m_item->menuLayout();
        if (parentId == 0) {
            layout = root;
            return m_item->menuRevision();
        }
        for (const DBusMenuLayoutItem &child : root.children) {
            if (child.id == parentId) {
                layout = child;
                return m_item->menuRevision();
            }
        }
        return refused<uint>(QDBusError::InvalidArgs, kUnknownEntry);
    }

    // The names are checked but do not narrow the answer. Ids that match no entry are left out
    // without an error, and the result follows the menu's order, not that of the ids.
    tolvane::DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &names)
    {
        if (!acceptIds(ids.size()) || !acceptNames(names))
            return {};
        return groupProperties(ids);
    }

    QDBusVariant GetProperty(int id, const QString &name)
    {
        if (!acceptName(name))
            return {};
        const DBusMenuItemPropertiesList found = groupProperties({id});
        if (found.isEmpty())
            return refused<QDBusVariant>(QDBusError::InvalidArgs, kUnknownEntry);
        // An entry holds only the properties it was given: a separator has a "type" but no
        // "label", so asking for its label ends in the error below.
        const QVariant value = found.first().properties.value(name);
        // An empty variant cannot be sent: the caller would wait for an answer that never comes.
        if (!value.isValid())
            return refused<QDBusVariant>(QDBusError::InvalidArgs, kUnknownProperty);
        return QDBusVariant(value);
    }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        if (!acceptName(eventId))
            return;
        if (!m_item->hasMenuEntry(id))
            return refuse(QDBusError::InvalidArgs, kUnknownEntry);
        // The layout is not rebuilt first, so the id still means the entry the host was last
        // given. An event other than "clicked" is accepted and has no effect.
        m_item->menuEvent(id, eventId);
    }

    // The list types are spelled out in the slots and signals taking them: QtDBus finds argument
    // types by their name, and knows none of the aliases, so it would leave such a member off the bus
    // (hosts that send their clicks as a group would click into nothing).
    QList<int> EventGroup(const QList<tolvane::DBusMenuEvent> &events)
    {
        if (!acceptIds(events.size()))
            return {};
        // Keeps one id per failed event, duplicates included, because its size is compared with
        // the number of events below. An event with an overlong name counts as failed too.
        QList<int> unknown;
        for (const DBusMenuEvent &event : events) {
            if (event.eventId.size() > StatusNotifierItem::kLongestName || !m_item->hasMenuEntry(event.id))
                unknown.append(event.id);
            else
                m_item->menuEvent(event.id, event.eventId);
        }
        // An error is sent only when every event failed. With three entries, clicks on 2 and 99
        // run entry 2 and return 99, while a click on 99 alone is refused. An empty group gives an
        // empty answer.
        if (!events.isEmpty() && unknown.size() == events.size())
            return refused<QList<int>>(QDBusError::InvalidArgs, kUnknownEntry);
        return unknown;
    }

    bool AboutToShow(int id)
    {
        if (!m_item->hasMenuEntry(id))
            return refused<bool>(QDBusError::InvalidArgs, kUnknownEntry);
        // True tells the host to fetch the layout again before showing it. Only the root is
        // rebuilt; an entry has no submenu that could change, so the answer for it is false.
        return aboutToShow(id == 0);
    }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        if (!acceptIds(ids.size()))
            return {};
        // The menu is laid out again once, however often the call names it.
        bool root = false;
        for (const int id : ids) {
            if (id == 0)
                root = true;
            else if (!m_item->hasMenuEntry(id) && !idErrors.contains(id))
                idErrors.append(id);
        }
        // The errors hold each unknown id once, so they are compared with the number of distinct
        // ids: a call with 99 twice has one error and one distinct id and is refused, while 2 and
        // 99 give one against two and are answered with 99 in the errors.
        if (!ids.isEmpty() && !root && idErrors.size() == QSet<int>(ids.cbegin(), ids.cend()).size())
            return refused<QList<int>>(QDBusError::InvalidArgs, kUnknownEntry);
        return root && aboutToShow(true) ? QList<int>{0} : QList<int>();
    }

signals:
    void ItemsPropertiesUpdated(const QList<tolvane::DBusMenuItemProperties> &updated,
                                const QList<tolvane::DBusMenuItemKeys> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Answers the call with an error; the value returned is not sent.
    void refuse(QDBusError::ErrorType type, const QString &text) const
    {
        if (m_context->calledFromDBus())
            m_context->sendErrorReply(type, text);
    }
    // Lets a slot send the error and leave in one statement, whatever type it returns.
    template <typename T> T refused(QDBusError::ErrorType type, const QString &text) const
    {
        refuse(type, text);
        return T{};
    }

    bool acceptIds(qsizetype count) const
    {
        if (count <= StatusNotifierItem::kMostMenuIdsPerCall)
            return true;
        refuse(QDBusError::LimitsExceeded, kTooManyEntries);
        return false;
    }

    bool acceptName(const QString &name) const
    {
        if (name.size() <= StatusNotifierItem::kLongestName)
            return true;
        refuse(QDBusError::InvalidArgs, kNameTooLong);
        return false;
    }

    bool acceptNames(const QStringList &names) const
    {
        if (names.size() > StatusNotifierItem::kMostNamesPerCall) {
            refuse(QDBusError::LimitsExceeded, kTooManyNames);
            return false;
        }
        // Stops at the first name that is too long, so the call gets one error reply and not one
        // for each bad name.
        return std::all_of(names.cbegin(), names.cend(),
                           [this](const QString &name) { return acceptName(name); });
    }

    // Rebuilds the layout once for all the ids. An empty list stands for the root and every entry,
    // separators included; an id given twice still yields one result.
    DBusMenuItemPropertiesList groupProperties(const QList<int> &ids) const
    {
        const DBusMenuLayoutItem root = m_item->menuLayout();
        DBusMenuItemPropertiesList result;
        if (ids.isEmpty() || ids.contains(0))
            result.append({0, root.properties});
        for (const DBusMenuLayoutItem &child : root.children) {
            if (ids.isEmpty() || ids.contains(child.id))
                result.append({child.id, child.properties});
        }
        return result;
    }

    bool aboutToShow(bool root) const
    {
        // The entries are asked for again before the menu opens: a change shows as a new layout.
        const uint before = m_item->menuRevision();
        // menuLayout() is called for its effect on the revision, not for its result, so the
        // earlier number has to be read before it.
        if (root)
            m_item->menuLayout();
        return m_item->menuRevision() != before;
    }

    DBusMenuObject *m_context;
    StatusNotifierItem *m_item;
};

// MARK: the item

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Before the adaptors, whose slots, signals and properties use these types.
    registerStatusNotifierTypes();
    static std::atomic_int instances = 0;
    // The process id and the counter keep names apart between processes and between items of one
    // process: the first item of process 4321 is "org.kde.StatusNotifierItem-4321-1".
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++instances);
    // No pointer is kept: the adaptor is a child of the item, which deletes it, and QtDBus finds
    // it among the children when the object is exported. The menu's adaptor belongs to the menu
    // object in the same way.
    new StatusNotifierItemAdaptor(this);
    auto *menuObject = new DBusMenuObject(this);
    m_menuObject = menuObject;
    new DBusMenuAdaptor(menuObject, this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The paths and the name are this item's to release only if its own registration succeeded.
    if (!m_onBus)
        return;
    m_bus.unregisterObject(kItemPath);
    m_bus.unregisterObject(kMenuPath);
    m_bus.unregisterService(m_serviceName);
}

// May be called again, for example after the watcher was restarted: the objects and the name stay
// on the bus and only the announcement is repeated. False means that there is no watcher, that the
// bus registration failed, or that the watcher gave an error or no answer in time.
bool StatusNotifierItem::registerWithWatcher()
{
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kWatcherService))
        return false;
    if (!m_onBus) {
        // The name comes last, so a host that sees it finds both objects in place.
        m_onBus = m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors) &&
                  m_bus.registerObject(kMenuPath, m_menuObject, QDBusConnection::ExportAdaptors) &&
                  m_bus.registerService(m_serviceName);
        if (!m_onBus) {
            // The chain stops at its first failure, and the name is its last step, so at most the
            // two paths need withdrawing. Without this a later attempt would find its own paths
            // taken and fail.
            m_bus.unregisterObject(kItemPath);
            m_bus.unregisterObject(kMenuPath);
            return false;
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kWatcherTimeoutMs);
    // A timeout also arrives as an error message. The bus registration is kept in that case, so
    // the next attempt goes straight to the call.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The differences are worked out before the members are overwritten, and the signals go out after
// all of them are stored, so a receiver that reads the item back sees the new state throughout.
void StatusNotifierItem::setLabel(const QString &label, const QString &toolTip, const QString &iconKey,
                                  IconPixmapSource icons, const QString &iconName, const QString &iconThemePath)
{
    const bool labelChanged = label != m_label;
    const bool toolTipChanged = toolTip != m_toolTip;
    const bool iconChanged = iconKey != m_iconKey || iconName != m_iconName || iconThemePath != m_iconThemePath;
    m_label = label;
    m_toolTip = toolTip;
    m_iconName = iconName;
    m_iconThemePath = iconThemePath;
    // The key stands for the picture: with an unchanged key the new source is dropped and the
    // drawn pixmaps stay, so a different picture needs a different key. A new key only marks the
    // pixmaps as not drawn.
    if (iconKey != m_iconKey) {
        m_iconKey = iconKey;
        m_iconSource = std::move(icons);
        m_pixmaps.clear();
        m_pixmapsDrawn = false;
    }
    if (iconChanged)
        emit this->iconChanged();
    if (labelChanged)
        emit this->labelChanged(m_label, kLabelGuide);
    if (toolTipChanged)
        emit this->toolTipChanged();
}

SniIconPixmapList StatusNotifierItem::iconPixmaps() const
{
    // Drawn at the first request and kept until the icon key changes. The flag is separate from
    // the list so that a source that yields no pixmaps is not asked again at each read.
    if (!m_pixmapsDrawn) {
        m_pixmaps = m_iconSource ? m_iconSource() : SniIconPixmapList();
        m_pixmapsDrawn = true;
    }
    return m_pixmaps;
}

SniToolTip StatusNotifierItem::toolTip() const
{
    // The text goes in as the tool tip's title, with no icon and no description.
    return {QString(), {}, m_toolTip, QString()};
}

// Rebuilds the menu from its source at each call. Entries are numbered from 1 in list order: for
// three entries with a separator before the second, the children's ids are 1, 1002, 2, 3.
DBusMenuLayoutItem StatusNotifierItem::menuLayout()
{
    m_shownItems = m_menuItems ? m_menuItems() : QList<TrayMenuItem>();
    QStringList texts;
    DBusMenuLayoutItem root;
    root.id = 0;
    root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    int id = 0;
    for (const TrayMenuItem &item : std::as_const(m_shownItems)) {
        ++id;
        // A separator asked for before the first entry is left out, as it would divide nothing.
        if (item.separatorBefore && !root.children.empty()) {
            // Separators take the ids after the entries, so an entry's id is its place in the list.
            DBusMenuLayoutItem separator;
            separator.id = 1000 + id;
            separator.properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
            root.children.push_back(separator);
            texts.append(QStringLiteral("-"));
        }
        DBusMenuLayoutItem entry;
        entry.id = id;
        entry.properties.insert(QStringLiteral("label"), menuText(item.text));
        entry.properties.insert(QStringLiteral("enabled"), true);
        entry.properties.insert(QStringLiteral("visible"), true);
        root.children.push_back(entry);
        texts.append(item.text);
    }
    // Separators are included, so the set matches the children just handed out; the root's id 0 is
    // not put in.
    m_menuIds.clear();
    for (const DBusMenuLayoutItem &child : root.children)
        m_menuIds.insert(child.id);
    // Only texts and separators count as a change. A new action behind the same text needs no new
    // revision, since the list menuEvent() uses was already replaced above. The texts are stored
    // before the signal, so a receiver that asks for the layout again, and gets the same texts,
    // does not set off another signal.
    if (texts != m_shownTexts) {
        m_shownTexts = texts;
        ++m_menuRevision;
        emit menuLayoutChanged(m_menuRevision, 0);
    }
    return root;
}

void StatusNotifierItem::menuEvent(int id, const QString &eventId)
{
    // The id is the place in the list plus one. In a three-entry menu a separator's id such as
    // 1002 lies beyond the size, so a click on it does nothing.
    if (eventId != QLatin1String("clicked") || id < 1 || id > m_shownItems.size())
        return;
    // Copied out, because the list may be rebuilt before the queued call runs. The call is bound
    // to this item and is dropped if the item is destroyed first.
    const std::function<void()> action = m_shownItems.at(id - 1).action;
    // After the host's call has been answered: the action may open a window or change the menu.
    if (action)
        QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
}

} // namespace tolvane

#include "StatusNotifierItem.moc"
