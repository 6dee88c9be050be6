#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace tolvane {

class ViewEnvironment;

// One entry of the tray item's right-click menu.
struct TrayMenuItem {
    QString text;
    std::function<void()> action;
    // Draws a separator above the entry.
    bool separatorBefore = false;
};

// The frameless panel the tray item opens: it closes when the user clicks elsewhere, switches to
// another window or presses Escape.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    PopoverWindow();
    void setContent(QWidget *content);

    // Places the panel beside `anchor` (the tray icon's rectangle, or a point-sized rectangle at the
    // cursor), inside the screen's free area.
    void showBeside(const QRect &anchor);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The program's tray item: the label drawn as the icon and given as tool tip, a left click toggling
// the popover, a right click showing the menu. Without a tray host the popover content opens as a
// small ordinary window instead, so the program stays usable.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget *(ViewEnvironment *environment)>;
    using MenuItems = std::function<QList<TrayMenuItem>()>;

    static inline const QString kFallbackTitle = QStringLiteral("Tolvane");

    // `environment` is the popover's environment; `content` builds the popover's content each
    // time the panel or the fallback window is built.
    TrayItem(ViewEnvironment *environment, ContentFactory content, QObject *parent = nullptr);
    ~TrayItem() override;

    // Sets the label: the icon is redrawn and the tool tip replaced.
    void setLabel(const QString &label);
    QString label() const { return m_label; }

    // The menu's entries, asked for each time the menu is about to show.
    void setMenuItems(MenuItems items) { m_menuItems = std::move(items); }

    // Shows the tray icon, or the fallback window when no tray host is there (said once in the log).
    // Returns whether the tray is used.
    bool show();
    bool usesTray() const { return m_usesTray; }

    // Opens the popover when closed, closes it when open.
    void togglePopover();
    bool isPopoverOpen() const;

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QWidget *popover() const { return m_popover.data(); }
    QWidget *fallbackWindow() const { return m_fallback.data(); }
    QMenu *menu() const { return m_menu.get(); }

    static void populateMenu(QMenu *menu, const QList<TrayMenuItem> &items);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void redrawIcon();
    QWidget *buildContent(QWidget *window);
    void openFallbackWindow();

    ViewEnvironment *m_environment;
    ContentFactory m_content;
    MenuItems m_menuItems;
    QString m_label;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    QPointer<PopoverWindow> m_popover;
    QPointer<QWidget> m_fallback;
    QElapsedTimer m_sinceClosed;
    bool m_usesTray = false;
};

} // namespace tolvane
