#pragma once

#include "app/TrayMenuItem.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace tolvane {

// The wire forms of the StatusNotifierItem and dbusmenu protocols.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    // ARGB32, each pixel in network byte order.
    QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;

struct SniToolTip {
    QString iconName;
    SniIconPixmapList icons;
    QString title;
    QString description;
};

struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    std::vector<DBusMenuLayoutItem> children;
};

struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument &operator<<(QDBusArgument &argument, const SniIconPixmap &icon);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniIconPixmap &icon);
QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

// Registers the types above with QtDBus; safe to call more than once.
void registerStatusNotifierTypes();

// The tray item as a StatusNotifierItem on the session bus, for panels whose host shows such
// items: the label as text ("XAyatanaLabel", which GNOME's AppIndicator extension and the XFCE,
// MATE and Budgie indicator plugins draw in the panel's font and colour), the mood glyph as the
// icon (a symbolic icon the host may recolour, and pixmaps in the panel's ink), the label as tool
// tip, and the menu as a "com.canonical.dbusmenu" menu. Main thread only.
//
// Any program on the session bus may call the item and its menu, so every method answers at once
// and bounds its work: a call naming more entries or properties than a menu ever has, or longer
// names, gets a "LimitsExceeded" or "InvalidArgs" error without being looked at, and a call about
// an entry or property the menu does not have gets an "InvalidArgs" error.
class StatusNotifierItem : public QObject, public QDBusContext {
    Q_OBJECT
public:
    // The most menu entries (or events) one call may name, and property names it may list: far more
    // than the menu holds.
    static constexpr qsizetype kMostMenuIdsPerCall = 128;
    static constexpr qsizetype kMostNamesPerCall = 32;
    // The longest property name, event name or scroll direction taken.
    static constexpr qsizetype kLongestName = 128;

    static inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString kMenuPath = QStringLiteral("/MenuBar");
    static inline const QString kTitle = QStringLiteral("Tolvane");

    using MenuItems = std::function<QList<TrayMenuItem>()>;

    explicit StatusNotifierItem(QDBusConnection bus, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus (once) and registers it with the watcher; again after the watcher
    // restarted. False when no watcher takes it.
    bool registerWithWatcher();
    QString serviceName() const { return m_serviceName; }

    // Draws the icon's pixmaps (any sizes) when a host first reads them.
    using IconPixmapSource = std::function<SniIconPixmapList()>;

    // The label as text, the tool tip, the glyph icon as pixmaps and as a symbolic icon name found
    // in `iconThemePath` (may be empty). `iconKey` names what the pixmaps show (the same key, the
    // same pixmaps): a key unchanged announces no new icon and draws nothing, and a new one is
    // drawn by `icons` only when a host reads the pixmaps.
    void setLabel(const QString &label, const QString &toolTip, const QString &iconKey, IconPixmapSource icons,
                  const QString &iconName, const QString &iconThemePath);
    // An image in the wire form of the item's pixmaps.
    static SniIconPixmap wirePixmap(const QImage &image);
    QString label() const { return m_label; }
    // The widest label a drive time gives, so hosts keep the item's width steady.
    static inline const QString kLabelGuide = QStringLiteral("10h59m");

    void setMenuItems(MenuItems items) { m_menuItems = std::move(items); }

    // What the bus reads.
    SniIconPixmapList iconPixmaps() const;
    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_iconThemePath; }
    SniToolTip toolTip() const;

    // The menu's layout now (root 0, entries from 1), and an entry's click.
    DBusMenuLayoutItem menuLayout();
    void menuEvent(int id, const QString &eventId);
    uint menuRevision() const { return m_menuRevision; }
    // Whether the menu as last laid out has an entry `id` (0: the menu itself).
    bool hasMenuEntry(int id) const { return id == 0 || m_menuIds.contains(id); }

signals:
    // A click on the item (the host's "Activate"; a middle click), at that screen point; a null
    // point where the host gives none.
    void activateRequested(const QPoint &point);
    // The adaptors' signals.
    void labelChanged(const QString &label, const QString &guide);
    void iconChanged();
    void toolTipChanged();
    void menuLayoutChanged(uint revision, int parent);

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_onBus = false;
    QString m_label;
    QString m_toolTip;
    QString m_iconName;
    QString m_iconThemePath;
    QString m_iconKey;
    IconPixmapSource m_iconSource;
    // Drawn on the first read after the key changed.
    mutable SniIconPixmapList m_pixmaps;
    mutable bool m_pixmapsDrawn = true;
    MenuItems m_menuItems;
    QList<TrayMenuItem> m_shownItems;
    QStringList m_shownTexts;
    QSet<int> m_menuIds;
    uint m_menuRevision = 1;
    QObject *m_menuObject = nullptr;
};

} // namespace tolvane

Q_DECLARE_METATYPE(tolvane::SniIconPixmap)
Q_DECLARE_METATYPE(tolvane::SniToolTip)
Q_DECLARE_METATYPE(tolvane::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(tolvane::DBusMenuItemProperties)
Q_DECLARE_METATYPE(tolvane::DBusMenuItemKeys)
Q_DECLARE_METATYPE(tolvane::DBusMenuEvent)
