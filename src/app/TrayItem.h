#pragma once

#include "app/StatusNotifierItem.h"
#include "app/TrayMenuItem.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/PanelLook.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTimer;

namespace tolvane {

class CompositorWatch;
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
    // Hides it. Not close(): that gives up the window's X window, which the next opening would then
    // make again (a few round trips to the X server on every click).
    void dismiss();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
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
    // A click on the tray icon that closes the open panel (as a click elsewhere) must not open it
    // again: a click this soon after it closed does nothing.
    static constexpr int kReopenGuardMs = 300;
    // The panel closed less than `kReopenGuardMs` ago: a click on the icon now does nothing.
    bool closedJustNow() const { return m_sinceClosed.isValid() && m_sinceClosed.elapsed() < kReopenGuardMs; }
    // How often, and how many times at most, the icon's place is looked at until it holds still
    // and the tray's ground under it can be read.
    static constexpr int kGroundLookMs = 250;
    static constexpr int kGroundMostLooks = 40;
    // The status-notifier icon's pixmap sizes: the icon sizes of panels (small, usual, large and
    // doubled for the small); a host scales the nearest for any other.
    static constexpr int kStatusNotifierIconSizes[] = {16, 22, 24, 32};
    // Drawn status-notifier icons kept: every mood's glyph in one ink.
    static constexpr qsizetype kDrawnIconsKept = 4;

    // `environment` is the popover's environment; `content` builds the popover's content each
    // time the panel or the fallback window is built; the popover's frame follows `compositor`,
    // which must outlive the item.
    TrayItem(ViewEnvironment *environment, ContentFactory content, CompositorWatch &compositor,
             QObject *parent = nullptr);
    ~TrayItem() override;

    // Sets the label (what the panel shows) and the tool tip (the full label, also while the panel
    // shows the glyph alone; the label when empty): the icon or the item's text follow.
    void setLabel(const QString &label, const QString &toolTip = {});
    QString label() const { return m_label; }
    QString toolTip() const { return m_toolTip.isEmpty() ? m_label : m_toolTip; }

    // The desktop's own colour scheme (never the program's theme), asked for each time the label
    // is drawn; call desktopSchemeChanged when it changes.
    void setDesktopScheme(std::function<ColorScheme()> scheme) { m_desktopScheme = std::move(scheme); }
    void desktopSchemeChanged() { redrawIcon(); }

    // The ink of a label drawn into the icon: the colour the tray publishes; else the ink that reads
    // on the ground the icon sits on, where it could be seen; else the ink of a panel of the
    // desktop's scheme.
    static QColor panelInk(const std::optional<QColor> &trayForeground, ColorScheme desktopScheme,
                           std::optional<ColorScheme> groundScheme = std::nullopt);
    QColor panelInk() const;
    // The scheme of the XEmbed tray's ground under the icon, read from the screen once the icon is
    // in place; none before that and where the tray publishes its colours.
    std::optional<ColorScheme> groundScheme() const { return m_groundScheme; }

    // Whether the StatusNotifier host draws the item's label, asked each time the item registers;
    // by default told by the program that keeps the watcher. Where it does not, the label is drawn
    // into the item's icon as on an XEmbed tray.
    void setHostDrawsLabels(std::function<bool()> probe) { m_hostDrawsLabelsProbe = std::move(probe); }
    bool hostDrawsLabels() const { return m_hostDrawsLabels; }

    // The menu's entries, asked for each time the menu is about to show. The item puts an entry
    // that opens the popover above them, named by `openEntryText` (asked each time), so the popover
    // is reachable on panels that open the menu on a click, and by keyboard everywhere.
    void setMenuItems(MenuItems items) { m_menuItems = std::move(items); }
    void setOpenEntryText(std::function<QString()> text) { m_openEntryText = std::move(text); }
    // The whole menu as shown: the opening entry, a separator, the entries.
    QList<TrayMenuItem> menuEntries();

    // Puts the item into the tray there is, or opens the fallback window (said once in the log),
    // and from then on follows the trays. Returns whether a tray is used.
    bool show();
    bool usesTray() const { return m_place == Place::statusNotifier || m_place == Place::xembed; }
    Place place() const { return m_place; }

    // Opens the popover when closed, closes it when open; `at` is where a StatusNotifier host was
    // clicked, when it says.
    void togglePopover(const QPoint &at = {});
    // Opens the popover (the menu's entry): beside the tray icon where its place is known, else
    // hanging from the panel's edge at the item's side of the screen.
    void openPopover();
    // Where a popover opened without a click point goes: a point-sized rectangle on the edge of
    // the screen's free area nearest to `pointer` (where the panel is), at its horizontal place;
    // the middle of the screen is never a place for it.
    static QRect panelEdgeAnchor(const QRect &screen, const QRect &available, const QPoint &pointer);
    // Builds the popover ahead of the first click and lays it out and paints it once offscreen, so
    // the fonts, glyphs, symbols, styles and glows it needs are ready and the click only shows it.
    // Does nothing without a tray or once the popover exists for the compositor state in effect.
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
    SniIconPixmapList statusNotifierPixmaps(const QString &text, const QColor &ink);
    void watchGround();
    void sampleGround();
    void showPopoverAt(const QRect &anchor);
    QWidget *buildContent(QWidget *window);
    // Makes the popover window where there is none, or none for the compositor state in effect;
    // true when it made one.
    bool ensurePopover();
    void openFallbackWindow();
    QString symbolicIconFolder();

    ViewEnvironment *m_environment;
    ContentFactory m_content;
    std::function<ColorScheme()> m_desktopScheme;
    std::function<bool()> m_hostDrawsLabelsProbe;
    std::function<QString()> m_openEntryText;
    bool m_hostDrawsLabels = true;
    TrayHostWatch *m_hosts = nullptr;
    MenuItems m_menuItems;
    QString m_label;
    QString m_toolTip;
    // The labels last drawn into the XEmbed icon (the screen may still show the older one).
    QStringList m_drawnLabels;
    struct DrawnIcon {
        QString text;
        QColor ink;
        SniIconPixmapList pixmaps;
    };
    // The status-notifier icons drawn, the most recently shown first.
    QList<DrawnIcon> m_drawnIcons;
    std::optional<ColorScheme> m_groundScheme;
    QTimer *m_groundTimer = nullptr;
    QRect m_groundGeometry;
    int m_groundLooks = 0;
    Place m_place = Place::none;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusNotifierItem> m_sni;
    std::unique_ptr<QMenu> m_menu;
    QPointer<PopoverWindow> m_popover;
    // Whether a compositor runs: the popover is rounded with a shadow, or square.
    CompositorWatch &m_compositor;
    QPointer<QWidget> m_fallback;
    QTimer *m_graceTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    QString m_iconFolder;
    QElapsedTimer m_sinceClosed;
    bool m_saidNoTray = false;
};

} // namespace tolvane
