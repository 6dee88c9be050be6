#pragma once

#include "app/TrayMenuItem.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/PanelLook.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTimer;

namespace tolvane {

class StatusNotifierItem;
class TrayHostWatch;
class ViewEnvironment;

// The frameless panel the tray item opens: it closes when the user clicks elsewhere, switches to
// another window or presses Escape.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    // `compositing`: whether the window manager composites (the panel is rounded, with a shadow).
    explicit PopoverWindow(bool compositing);
    void setContent(QWidget *content);
    PanelLook::Frame frame() const { return m_frame; }

    // Places the panel beside `anchor` (the tray icon's rectangle, or a point-sized rectangle at the
    // cursor), inside the screen's free area.
    void showBeside(const QRect &anchor);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PanelLook::Frame m_frame;
    QPointer<QWidget> m_content;
};

// The program's tray item. Where a StatusNotifier host runs it is a StatusNotifierItem (the label as
// text beside the mood glyph); else, on an XEmbed tray, a tray icon with the label drawn into it in
// the panel's ink; with no tray at all the popover content opens as a small ordinary window, so the
// program stays usable. It follows trays as they come and go: a tray that appears takes the item
// (the window closes), a restarted panel gets it again, and when every tray is gone for a moment
// the window stands in. A click opens the popover, the menu holds the quick settings.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget *(ViewEnvironment *environment)>;
    using MenuItems = std::function<QList<TrayMenuItem>()>;

    enum class Place { none, statusNotifier, xembed, window };

    static inline const QString kFallbackTitle = QStringLiteral("Tolvane");
    // A panel that restarts is gone only for a moment: the window waits this long for a tray.
    static constexpr int kTrayGoneGraceMs = 3000;
    // A watcher that just appeared registers its host a little later.
    static constexpr int kSettleMs = 300;

    // `environment` is the popover's environment; `content` builds the popover's content each
    // time the panel or the fallback window is built.
    TrayItem(ViewEnvironment *environment, ContentFactory content, QObject *parent = nullptr);
    ~TrayItem() override;

    // Sets the label: the icon or the item's text and the tool tip follow.
    void setLabel(const QString &label);
    QString label() const { return m_label; }

    // The desktop's own colour scheme (never the program's theme), asked for each time the label
    // is drawn; call desktopSchemeChanged when it changes.
    void setDesktopScheme(std::function<ColorScheme()> scheme) { m_desktopScheme = std::move(scheme); }
    void desktopSchemeChanged() { redrawIcon(); }

    // The ink of a label drawn into the icon: the colour the tray publishes, else the ink of a
    // panel of the desktop's scheme.
    static QColor panelInk(const std::optional<QColor> &trayForeground, ColorScheme desktopScheme);
    QColor panelInk() const;

    // Whether the StatusNotifier host draws the item's label, asked each time the item registers;
    // by default told by the program that keeps the watcher. Where it does not, the label is drawn
    // into the item's icon as on an XEmbed tray.
    void setHostDrawsLabels(std::function<bool()> probe) { m_hostDrawsLabelsProbe = std::move(probe); }
    bool hostDrawsLabels() const { return m_hostDrawsLabels; }

    // The menu's entries, asked for each time the menu is about to show.
    void setMenuItems(MenuItems items) { m_menuItems = std::move(items); }

    // Puts the item into the tray there is, or opens the fallback window (said once in the log),
    // and from then on follows the trays. Returns whether a tray is used.
    bool show();
    bool usesTray() const { return m_place == Place::statusNotifier || m_place == Place::xembed; }
    Place place() const { return m_place; }

    // Opens the popover when closed, closes it when open; `at` is where a StatusNotifier host was
    // clicked, when it says.
    void togglePopover(const QPoint &at = {});
    // Builds the popover ahead of the first click and lays it out and paints it once offscreen, so
    // the fonts, glyphs, symbols, styles and glows it needs are ready and the click only shows it.
    // Does nothing without a tray or once the popover exists.
    void preparePopover();
    bool isPopoverOpen() const;

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    StatusNotifierItem *statusNotifierItem() const { return m_sni.get(); }
    QWidget *popover() const { return m_popover.data(); }
    QWidget *fallbackWindow() const { return m_fallback.data(); }
    QMenu *menu() const { return m_menu.get(); }

    static void populateMenu(QMenu *menu, const QList<TrayMenuItem> &items);
    // The symbolic icon's name for a mood glyph ("app.tolvane.Tolvane-clear-symbolic").
    static QString symbolicIconName(const QString &glyph);

signals:
    void placeChanged();

private:
    void decide();
    bool useStatusNotifier();
    void useXEmbed();
    void leaveTrays();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void redrawIcon();
    QWidget *buildContent(QWidget *window);
    void ensurePopover();
    void openFallbackWindow();
    QString symbolicIconFolder();

    ViewEnvironment *m_environment;
    ContentFactory m_content;
    std::function<ColorScheme()> m_desktopScheme;
    std::function<bool()> m_hostDrawsLabelsProbe;
    bool m_hostDrawsLabels = true;
    TrayHostWatch *m_hosts = nullptr;
    MenuItems m_menuItems;
    QString m_label;
    Place m_place = Place::none;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusNotifierItem> m_sni;
    std::unique_ptr<QMenu> m_menu;
    QPointer<PopoverWindow> m_popover;
    QPointer<QWidget> m_fallback;
    QTimer *m_graceTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    QString m_iconFolder;
    QElapsedTimer m_sinceClosed;
    bool m_saidNoTray = false;
};

} // namespace tolvane
