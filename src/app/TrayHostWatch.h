#pragma once

#include <QColor>
#include <QObject>

#include <cstdint>
#include <optional>

class QDBusServiceWatcher;

namespace tolvane {

class XSelectionWatch;

// Which trays the desktop offers right now, followed as they come and go:
// - a StatusNotifier watcher on the session bus ("org.kde.StatusNotifierWatcher") with a host
//   registered at it (a panel that shows such items);
// - an XEmbed tray on the X display (a client owns the screen's "_NET_SYSTEM_TRAY_S<n>"
//   selection, followed by an `XSelectionWatch`), and the foreground colour it publishes in
//   "_NET_SYSTEM_TRAY_COLORS".
// Main thread only.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    explicit TrayHostWatch(QObject *parent = nullptr);
    ~TrayHostWatch() override;

    bool hasStatusNotifierHost() const;
    // The program that keeps the StatusNotifier watcher (its command's file name, "gnome-shell"),
    // empty where the bus or the system does not tell.
    QString statusNotifierHostProgram() const;
    // Whether the StatusNotifier host in `program` draws an item's label ("XAyatanaLabel") beside
    // its icon: GNOME Shell's AppIndicator extension and the Ayatana indicator service behind the
    // XFCE, MATE and Budgie indicator plugins do; the other hosts (KDE Plasma, LXQt, XFCE's status
    // tray) show the icon alone.
    static bool drawsItemLabels(const QString &program);
    bool hasXEmbedTray() const;
    // The tray's text colour where its manager publishes one.
    std::optional<QColor> trayForeground() const { return m_foreground; }

    // "_NET_SYSTEM_TRAY_COLORS": twelve 16-bit channels, the first three the foreground.
    static std::optional<QColor> foregroundFromTrayColors(const std::uint32_t *values, int count);

signals:
    // The watcher came, went, changed owner, or a host registered with it.
    void statusNotifierHostChanged();
    // A tray manager took or left the selection.
    void xembedTrayChanged();
    void trayForegroundChanged();

private:
    void readColors();

    QDBusServiceWatcher *m_busWatch = nullptr;
    XSelectionWatch *m_tray;
    std::uint32_t m_colorsAtom = 0;
    std::optional<QColor> m_foreground;
};

} // namespace tolvane
