#include "app/TrayItem.h"

#include "app/TrayIcon.h"
#include "diagnostics/DiagnosticsService.h"
#include "ui/kit/ViewEnvironment.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvane {

namespace {

const QString kNoTrayLine = QStringLiteral("no system tray, the popover opens as a window");
// A click on the tray icon that closes the open panel (as a click elsewhere) must not open it again.
constexpr qint64 kReopenGuardMs = 300;

} // namespace

PopoverWindow::PopoverWindow() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("popover"));
    setAccessibleName(QStringLiteral("Tolvane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverWindow::setContent(QWidget *content)
{
    layout()->addWidget(content);
}

void PopoverWindow::showBeside(const QRect &anchor)
{
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    // Below the anchor when there is room (a tray at the top), else above it; centred on it.
    QPoint position(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    if (position.y() + height() > area.bottom())
        position.setY(anchor.top() - 4 - height());
    position.setX(qBound(area.left(), position.x(), qMax(area.left(), area.right() - width())));
    position.setY(qBound(area.top(), position.y(), qMax(area.top(), area.bottom() - height())));
    move(position);
    show();
    raise();
    activateWindow();
}

void PopoverWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}

TrayItem::TrayItem(ViewEnvironment *environment, ContentFactory content, QObject *parent)
    : QObject(parent), m_environment(environment), m_content(std::move(content))
{
    connect(m_environment, &ViewEnvironment::changed, this, &TrayItem::redrawIcon);
}

TrayItem::~TrayItem()
{
    delete m_popover.data();
    delete m_fallback.data();
}

void TrayItem::setLabel(const QString &label)
{
    const bool changed = label != m_label;
    m_label = label;
    if (changed)
        redrawIcon();
}

void TrayItem::redrawIcon()
{
    if (!m_tray)
        return;
    m_tray->setIcon(makeTrayIcon(m_label, m_environment->colorScheme()));
    m_tray->setToolTip(m_label);
}

bool TrayItem::show()
{
    m_usesTray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_usesTray) {
        DiagnosticsService::shared().log(kNoTrayLine, LogLevel::notice, LogCategory::ui);
        openFallbackWindow();
        return false;
    }
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    m_menu->setAccessibleName(QStringLiteral("Tolvane"));
    connect(m_menu.get(), &QMenu::aboutToShow, this,
            [this] { populateMenu(m_menu.get(), m_menuItems ? m_menuItems() : QList<TrayMenuItem>()); });
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TrayItem::onActivated);
    redrawIcon();
    m_tray->show();
    return true;
}

void TrayItem::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        togglePopover();
}

QWidget *TrayItem::buildContent(QWidget *window)
{
    // The window's own environment below the popover's, so the window owns only its own.
    auto *environment = new ViewEnvironment(m_environment, window);
    ViewEnvironment::install(window, environment);
    QWidget *content = m_content ? m_content(environment) : nullptr;
    return content ? content : new QWidget();
}

bool TrayItem::isPopoverOpen() const
{
    return (m_popover && m_popover->isVisible()) || (m_fallback && m_fallback->isVisible());
}

void TrayItem::togglePopover()
{
    if (!m_usesTray) {
        openFallbackWindow();
        return;
    }
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < kReopenGuardMs)
        return;
    if (!m_popover) {
        m_popover = new PopoverWindow();
        m_popover->setContent(buildContent(m_popover));
        connect(m_popover, &PopoverWindow::closed, this, [this] { m_sinceClosed.start(); });
    }
    QRect anchor = m_tray ? m_tray->geometry() : QRect();
    // Where the tray does not tell (StatusNotifier items), the click was at the cursor.
    if (!anchor.isValid() || anchor.isEmpty())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_popover->showBeside(anchor);
}

void TrayItem::openFallbackWindow()
{
    if (!m_fallback) {
        auto *window = new QWidget();
        window->setObjectName(QStringLiteral("popover-fallback"));
        window->setWindowTitle(kFallbackTitle);
        window->setAccessibleName(kFallbackTitle);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(buildContent(window));
        m_fallback = window;
    }
    m_fallback->show();
    m_fallback->raise();
    m_fallback->activateWindow();
}

void TrayItem::populateMenu(QMenu *menu, const QList<TrayMenuItem> &items)
{
    menu->clear();
    for (const TrayMenuItem &item : items) {
        if (item.separatorBefore && !menu->isEmpty())
            menu->addSeparator();
        QAction *action = menu->addAction(item.text);
        const std::function<void()> run = item.action;
        QObject::connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
    }
}

} // namespace tolvane
