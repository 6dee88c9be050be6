#include "app/TrayItem.h"

#include "app/StatusNotifierItem.h"
#include "app/TrayHostWatch.h"
#include "app/TrayIcon.h"
#include "logging/DiagnosticsService.h"
#include "ui/island/NotchPanel.h"
#include "ui/kit/Painting.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PopoverView.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

const QString kNoTrayLine = QStringLiteral("no system tray, the popover opens as a window");
// A click on the tray icon that closes the open panel (as a click elsewhere) must not open it again.
constexpr qint64 kReopenGuardMs = 300;

} // namespace

PopoverWindow::PopoverWindow(bool compositing)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_frame(compositing ? PanelLook::Frame::rounded : PanelLook::Frame::plainBorder)
{
    setObjectName(QStringLiteral("popover"));
    setAccessibleName(QStringLiteral("Tolvane"));
    auto *layout = new QVBoxLayout(this);
    // A rounded panel floats in a clear window with room for its shadow; without a compositor the
    // window is the panel, square, with a plain border.
    if (m_frame == PanelLook::Frame::rounded) {
        setAttribute(Qt::WA_TranslucentBackground);
        layout->setContentsMargins(PanelLook::shadowMargins());
    } else {
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverWindow::setContent(QWidget *content)
{
    m_content = content;
    if (auto *popover = qobject_cast<PopoverView *>(content))
        popover->setPanelFrame(m_frame);
    layout()->addWidget(content);
}

void PopoverWindow::paintEvent(QPaintEvent *)
{
    if (m_frame != PanelLook::Frame::rounded || !m_content)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel =
        Painting::continuousRoundedRect(QRectF(m_content->geometry()), PanelLook::cornerRadius);
    Painting::drawShadow(painter, panel,
                         PanelLook::shadow().resolved(ViewEnvironment::of(this)->colorScheme()),
                         PanelLook::shadowRadius, QPointF(0, PanelLook::shadowOffsetY));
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
{}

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

QColor TrayItem::panelInk(const std::optional<QColor> &trayForeground, ColorScheme desktopScheme)
{
    if (trayForeground && trayForeground->isValid())
        return *trayForeground;
    return PanelPalette::ink().resolved(desktopScheme);
}

QColor TrayItem::panelInk() const
{
    // The panel is the desktop's: the program's own theme says nothing about it.
    return panelInk(m_hosts ? m_hosts->trayForeground() : std::nullopt,
                    m_desktopScheme ? m_desktopScheme() : ColorScheme::light);
}

void TrayItem::redrawIcon()
{
    const QColor ink = panelInk();
    if (m_tray) {
        m_tray->setIcon(makeTrayIcon(m_label, ink));
        m_tray->setToolTip(m_label);
    }
    if (m_sni) {
        // A host that draws the label as text gets the glyph alone as the icon, as pixmaps in the
        // panel's ink and as a symbolic icon for hosts that recolour those themselves. Any other
        // gets the label drawn into pixmaps (no icon name: hosts prefer a name to pixmaps).
        const QString glyph = panelGlyph(m_label);
        QList<QImage> icons;
        for (const int size : {16, 22, 24, 32, 48}) {
            PanelLabelStyle style;
            style.iconSize = size;
            style.ink = ink;
            icons.append(renderPanelLabel(m_hostDrawsLabels ? glyph : m_label, style));
        }
        const QString folder = m_hostDrawsLabels ? symbolicIconFolder() : QString();
        const QString name = folder.isEmpty() ? QString() : symbolicIconName(glyph);
        m_sni->setLabel(m_label, icons, name, folder);
    }
}

QString TrayItem::symbolicIconName(const QString &glyph)
{
    const QString glyphs = QStringLiteral("\u25CF\u25B2\u203C\u25E6");
    static const QStringList names = {QStringLiteral("clear"), QStringLiteral("moderate"),
                                      QStringLiteral("heavy"), QStringLiteral("unknown")};
    const qsizetype index = glyphs.indexOf(glyph);
    return QStringLiteral("app.tolvane.Tolvane-%1-symbolic").arg(names.value(index, names.last()));
}

QString TrayItem::symbolicIconFolder()
{
    if (!m_iconFolder.isNull())
        return m_iconFolder;
    m_iconFolder = QString(""); // tried once
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return m_iconFolder;
    const QString folder = QDir(runtime).filePath(QStringLiteral("app.tolvane.Tolvane/icons"));
    // Hosts look for the name in the folder itself or in a theme laid out inside it.
    const QString themed = QDir(folder).filePath(QStringLiteral("hicolor/scalable/status"));
    if (!QDir().mkpath(themed))
        return m_iconFolder;
    for (const QString &glyph : {QStringLiteral("\u25CF"), QStringLiteral("\u25B2"), QStringLiteral("\u203C"),
                                 QStringLiteral("\u25E6")}) {
        const QByteArray svg = panelGlyphSymbolicSvg(glyph);
        for (const QString &dir : {folder, themed}) {
            QSaveFile file(QDir(dir).filePath(symbolicIconName(glyph) + QStringLiteral(".svg")));
            if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.commit())
                return m_iconFolder;
        }
    }
    m_iconFolder = folder;
    return m_iconFolder;
}

bool TrayItem::show()
{
    if (!m_hosts) {
        m_hosts = new TrayHostWatch(this);
        connect(m_hosts, &TrayHostWatch::trayForegroundChanged, this, &TrayItem::redrawIcon);
        connect(m_hosts, &TrayHostWatch::xembedTrayChanged, this, &TrayItem::decide);
        m_settleTimer = new QTimer(this);
        m_settleTimer->setSingleShot(true);
        m_settleTimer->setInterval(kSettleMs);
        connect(m_settleTimer, &QTimer::timeout, this, &TrayItem::decide);
        connect(m_hosts, &TrayHostWatch::statusNotifierHostChanged, m_settleTimer, qOverload<>(&QTimer::start));
        m_graceTimer = new QTimer(this);
        m_graceTimer->setSingleShot(true);
        m_graceTimer->setInterval(kTrayGoneGraceMs);
        connect(m_graceTimer, &QTimer::timeout, this, [this] {
            leaveTrays();
            openFallbackWindow();
        });
    }
    decide();
    return usesTray();
}

void TrayItem::decide()
{
    const Place before = m_place;
    if (m_hosts->hasStatusNotifierHost() && useStatusNotifier()) {
        m_graceTimer->stop();
    } else if (m_hosts->hasXEmbedTray()) {
        m_graceTimer->stop();
        useXEmbed();
    } else if (usesTray()) {
        // Gone, perhaps only while the panel restarts: the window stands in if none comes back.
        if (!m_graceTimer->isActive())
            m_graceTimer->start();
        return;
    } else if (m_place != Place::window) {
        if (!m_saidNoTray) {
            DiagnosticsService::shared().log(kNoTrayLine, LogLevel::notice, LogCategory::ui);
            m_saidNoTray = true;
        }
        openFallbackWindow();
    }
    if (usesTray() && m_fallback) {
        // The tray took over: its item opens the popover from now on.
        m_fallback->close();
        delete m_fallback.data();
    }
    if (m_place != before)
        emit placeChanged();
}

bool TrayItem::useStatusNotifier()
{
    // Asked again each time: a restarted panel may be another host.
    const bool drawsLabels = m_hostDrawsLabelsProbe
                                 ? m_hostDrawsLabelsProbe()
                                 : TrayHostWatch::drawsItemLabels(m_hosts->statusNotifierHostProgram());
    const bool labelsChanged = drawsLabels != m_hostDrawsLabels;
    m_hostDrawsLabels = drawsLabels;
    if (m_sni && labelsChanged)
        redrawIcon();
    if (!m_sni) {
        m_sni = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus());
        m_sni->setMenuItems([this] { return m_menuItems ? m_menuItems() : QList<TrayMenuItem>(); });
        connect(m_sni.get(), &StatusNotifierItem::activateRequested, this,
                [this](const QPoint &point) { togglePopover(point); });
        redrawIcon();
    }
    // Again each time: a restarted watcher knows nothing of the item.
    if (!m_sni->registerWithWatcher())
        return false;
    if (m_place != Place::statusNotifier) {
        m_menu.reset();
        m_tray.reset();
        m_place = Place::statusNotifier;
    }
    return true;
}

void TrayItem::useXEmbed()
{
    if (m_place == Place::xembed && m_tray)
        return;
    m_sni.reset();
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    m_menu->setAccessibleName(QStringLiteral("Tolvane"));
    connect(m_menu.get(), &QMenu::aboutToShow, this,
            [this] { populateMenu(m_menu.get(), m_menuItems ? m_menuItems() : QList<TrayMenuItem>()); });
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TrayItem::onActivated);
    redrawIcon();
    m_tray->show();
    m_place = Place::xembed;
}

void TrayItem::leaveTrays()
{
    if (m_popover)
        m_popover->close();
    m_sni.reset();
    m_menu.reset();
    m_tray.reset();
    m_place = Place::window;
    emit placeChanged();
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

void TrayItem::togglePopover(const QPoint &at)
{
    if (!usesTray()) {
        openFallbackWindow();
        return;
    }
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < kReopenGuardMs)
        return;
    ensurePopover();
    QRect anchor = m_tray ? m_tray->geometry() : QRect();
    if (!anchor.isValid() || anchor.isEmpty())
        anchor = QRect(at, QSize(1, 1));
    // Where the tray tells neither (a host that sends no point), the click was at the cursor.
    if (at.isNull() && !m_tray)
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_popover->showBeside(anchor);
}

void TrayItem::ensurePopover()
{
    if (m_popover)
        return;
    m_popover = new PopoverWindow(NotchPanel::compositingActive());
    m_popover->setContent(buildContent(m_popover));
    connect(m_popover, &PopoverWindow::closed, this, [this] { m_sinceClosed.start(); });
}

void TrayItem::preparePopover()
{
    if (!usesTray() || m_popover)
        return;
    ensurePopover();
    m_popover->adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    renderWidget(m_popover, screen ? screen->devicePixelRatio() : 1.0);
}

void TrayItem::openFallbackWindow()
{
    m_place = Place::window;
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
