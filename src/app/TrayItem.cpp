#include "app/TrayItem.h"

#include "app/StatusNotifierItem.h"
#include "app/TrayHostWatch.h"
#include "app/TrayIcon.h"
#include "logging/DiagnosticsService.h"
#include "platform/storage/PrivateFiles.h"
#include "ui/kit/Animation.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/kit/Painting.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ProgramWindow.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PopoverView.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

const QString kNoTrayLine = QStringLiteral("no system tray, the popover opens as a window");

} // namespace

PopoverWindow::PopoverWindow(bool compositing)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_frame(compositing ? PanelLook::Frame::rounded : PanelLook::Frame::plainBorder)
{
    setObjectName(QStringLiteral("popover"));
    setAccessibleName(QStringLiteral("Tolvane"));
    // Kept between openings: a refresh while it is closed animates nothing.
    keepStillWhileHidden(this);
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
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::dismiss()
{
    hide();
}

void PopoverWindow::mousePressEvent(QMouseEvent *event)
{
    // A press outside the popup goes to it while it grabs the pointer: it goes away, as a popup
    // does, but keeps its X window for the next opening.
    if (!rect().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}

TrayItem::TrayItem(ViewEnvironment *environment, ContentFactory content, CompositorWatch &compositor,
                   QObject *parent)
    : QObject(parent), m_environment(environment), m_content(std::move(content)), m_compositor(compositor)
{
    connect(&m_compositor, &CompositorWatch::compositingChanged, this, [this] {
        if (m_popover && !m_popover->isVisible())
            preparePopover();
    });
}

TrayItem::~TrayItem()
{
    delete m_popover.data();
    delete m_fallback.data();
}

void TrayItem::setLabel(const QString &label, const QString &toolTip)
{
    const bool changed = label != m_label || toolTip != m_toolTip;
    m_label = label;
    m_toolTip = toolTip;
    if (changed)
        redrawIcon();
}

QColor TrayItem::panelInk(const std::optional<QColor> &trayForeground, ColorScheme desktopScheme,
                          std::optional<ColorScheme> groundScheme)
{
    if (trayForeground && trayForeground->isValid())
        return *trayForeground;
    return PanelPalette::ink().resolved(groundScheme.value_or(desktopScheme));
}

QColor TrayItem::panelInk() const
{
    // The panel is the desktop's: the program's own theme says nothing about it. A silent tray's
    // ground may be dark on a light desktop (a usual default), so what lies under the icon counts
    // before the desktop's scheme.
    return panelInk(m_hosts ? m_hosts->trayForeground() : std::nullopt,
                    m_desktopScheme ? m_desktopScheme() : ColorScheme::light,
                    m_tray ? m_groundScheme : std::nullopt);
}

void TrayItem::redrawIcon()
{
    const QColor ink = panelInk();
    if (m_tray) {
        m_tray->setIcon(makeTrayIcon(m_label, ink));
        m_tray->setToolTip(toolTip());
        m_drawnLabels.append(m_label);
        while (m_drawnLabels.size() > 2)
            m_drawnLabels.removeFirst();
        watchGround();
    }
    if (m_sni) {
        // A host that draws the label as text gets the glyph alone as the icon, as pixmaps in the
        // panel's ink and as a symbolic icon for hosts that recolour those themselves. Any other
        // gets the label drawn into pixmaps (no icon name: hosts prefer a name to pixmaps).
        // The pixmaps are drawn when the host reads them, once per text and ink: a glyph comes
        // back with every change of mood, and a label that did not change draws nothing at all.
        const QString glyph = panelGlyph(m_label);
        const QString text = m_hostDrawsLabels ? glyph : m_label;
        const QString key = text + u'|' + ink.name(QColor::HexArgb);
        const QString folder = m_hostDrawsLabels ? symbolicIconFolder() : QString();
        const QString name = folder.isEmpty() ? QString() : symbolicIconName(glyph);
        m_sni->setLabel(panelDriveTime(m_label), toolTip(), key,
                        [this, text, ink] { return statusNotifierPixmaps(text, ink); }, name, folder);
    }
}

SniIconPixmapList TrayItem::statusNotifierPixmaps(const QString &text, const QColor &ink)
{
    const auto same = [&](const DrawnIcon &drawn) { return drawn.text == text && drawn.ink == ink; };
    if (const auto found = std::find_if(m_drawnIcons.begin(), m_drawnIcons.end(), same);
        found != m_drawnIcons.end()) {
        std::rotate(m_drawnIcons.begin(), found, found + 1); // the most recent first
        return m_drawnIcons.constFirst().pixmaps;
    }
    DrawnIcon drawn{text, ink, {}};
    for (const int size : kStatusNotifierIconSizes) {
        PanelLabelStyle style;
        style.iconSize = size;
        style.ink = ink;
        drawn.pixmaps.append(StatusNotifierItem::wirePixmap(renderPanelLabel(text, style)));
    }
    m_drawnIcons.prepend(std::move(drawn));
    while (m_drawnIcons.size() > kDrawnIconsKept)
        m_drawnIcons.removeLast();
    return m_drawnIcons.constFirst().pixmaps;
}

void TrayItem::watchGround()
{
    if (!m_groundTimer) {
        m_groundTimer = new QTimer(this);
        m_groundTimer->setInterval(kGroundLookMs);
        connect(m_groundTimer, &QTimer::timeout, this, &TrayItem::sampleGround);
    }
    // The tray places (and may move) the icon a moment after it is given: look until it holds still.
    m_groundLooks = 0;
    m_groundGeometry = QRect();
    m_groundTimer->start();
}

void TrayItem::sampleGround()
{
    if (!m_tray || (m_hosts && m_hosts->trayForeground()) || ++m_groundLooks > kGroundMostLooks) {
        m_groundTimer->stop();
        return;
    }
    const QRect geometry = m_tray->geometry();
    // Before it is embedded the icon reads as a square at the screen's origin.
    const bool placed = geometry.isValid() && !geometry.isEmpty() && geometry.topLeft() != QPoint(0, 0);
    const bool still = placed && geometry == m_groundGeometry;
    m_groundGeometry = geometry;
    if (!still)
        return;
    m_groundTimer->stop();
    QScreen *screen = QGuiApplication::screenAt(geometry.center());
    if (!screen)
        return;
    const QImage shot =
        screen->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height()).toImage();
    if (shot.isNull())
        return;
    // The pixels under the icon that no drawn label inks (nor borders on): the tray's own ground.
    const double ratio = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    const int side = std::max(1, std::min(geometry.width(), geometry.height()));
    const QPoint offset(qRound((geometry.width() - side) / 2.0 * ratio),
                        qRound((geometry.height() - side) / 2.0 * ratio));
    QList<QImage> drawn;
    for (const QString &label : std::as_const(m_drawnLabels)) {
        PanelLabelStyle style;
        style.iconSize = side;
        style.devicePixelRatio = ratio;
        style.ink = PanelPalette::ink().resolved(ColorScheme::light); // only its coverage counts
        drawn.append(renderPanelLabel(label, style));
    }
    const auto inked = [&drawn, &offset](int x, int y) {
        for (const QImage &image : drawn) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint at = QPoint(x + dx, y + dy) - offset;
                    if (image.valid(at) && qAlpha(image.pixel(at)) > 0)
                        return true;
                }
            }
        }
        return false;
    };
    QList<QRgb> ground;
    const QImage pixels = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!inked(x, y))
                ground.append(pixels.pixel(x, y));
        }
    }
    const std::optional<ColorScheme> scheme = PanelPalette::schemeForGround(ground);
    if (!scheme || scheme == m_groundScheme)
        return;
    m_groundScheme = scheme;
    const QColor ink = panelInk();
    m_tray->setIcon(makeTrayIcon(m_label, ink));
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
            // The icons of an earlier run stay as they are. They are drawn again from the program
            // whenever lost, so they are not flushed to the disk: the item registers sooner.
            const QString path = QDir(dir).filePath(symbolicIconName(glyph) + QStringLiteral(".svg"));
            if (readWholeFile(path, svg.size()) == svg)
                continue;
            if (!writePrivateFileAtomically(path, svg, FileSync::unsynced))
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
        // The icon moves into a new tray by itself: what lies under it is read again there.
        connect(m_hosts, &TrayHostWatch::xembedTrayChanged, this, [this] {
            if (m_tray)
                watchGround();
        });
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
        m_sni->setMenuItems([this] { return menuEntries(); });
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
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { populateMenu(m_menu.get(), menuEntries()); });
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
        m_popover->dismiss();
        return;
    }
    if (closedJustNow())
        return;
    QRect anchor = m_tray ? m_tray->geometry() : QRect();
    if (!anchor.isValid() || anchor.isEmpty())
        anchor = at.isNull() ? QRect() : QRect(at, QSize(1, 1));
    showPopoverAt(anchor);
}

void TrayItem::openPopover()
{
    if (!usesTray()) {
        openFallbackWindow();
        return;
    }
    if (m_popover && m_popover->isVisible()) {
        m_popover->raise();
        m_popover->activateWindow();
        return;
    }
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    showPopoverAt(icon.isValid() && !icon.isEmpty() ? icon : QRect());
}

void TrayItem::showPopoverAt(const QRect &anchor)
{
    ensurePopover();
    if (anchor.isValid()) {
        m_popover->showBeside(anchor);
        return;
    }
    // Nothing tells where the item is (a middle click or a menu entry on a host that gives no
    // point): the pointer is on the item or on the menu that dropped from it, so the popover hangs
    // from the panel's edge there.
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_popover->showBeside(screen ? panelEdgeAnchor(screen->geometry(), screen->availableGeometry(), pointer)
                                 : QRect(pointer, QSize(1, 1)));
}

QRect TrayItem::panelEdgeAnchor(const QRect &screen, const QRect &available, const QPoint &pointer)
{
    const int x = qBound(screen.left(), pointer.x(), screen.right());
    const bool topPanel = available.isValid() && available.top() > screen.top();
    const bool bottomPanel = available.isValid() && available.bottom() < screen.bottom();
    const bool nearerTop = pointer.y() - screen.top() <= screen.bottom() - pointer.y();
    // The panel the pointer is nearer to where there are two, the only one where there is one;
    // without any the nearer edge of the screen.
    const bool top = topPanel && bottomPanel ? nearerTop : topPanel || (!bottomPanel && nearerTop);
    if (top)
        return QRect(x, (topPanel ? available.top() : screen.top()) - 1, 1, 1);
    return QRect(x, (bottomPanel ? available.bottom() : screen.bottom()) + 1, 1, 1);
}

bool TrayItem::ensurePopover()
{
    // A popover drawn for another compositor state (one started or stopped since) is made again.
    const bool compositing = m_compositor.compositingAssumed();
    if (m_popover && !m_popover->isVisible() &&
        (m_popover->frame() == PanelLook::Frame::rounded) != compositing)
        delete m_popover.data();
    if (m_popover)
        return false;
    m_popover = new PopoverWindow(compositing);
    m_popover->setContent(buildContent(m_popover));
    connect(m_popover, &PopoverWindow::closed, this, [this] { m_sinceClosed.start(); });
    return true;
}

void TrayItem::preparePopover()
{
    if (!usesTray() || !ensurePopover())
        return;
    m_popover->adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    renderWidget(m_popover, screen ? screen->devicePixelRatio() : 1.0);
}

void TrayItem::openFallbackWindow()
{
    m_place = Place::window;
    if (!m_fallback) {
        auto *window = new ProgramWindow();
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

QList<TrayMenuItem> TrayItem::menuEntries()
{
    QList<TrayMenuItem> items;
    const QString openText = m_openEntryText ? m_openEntryText() : QString();
    items.append({openText.isEmpty() ? kFallbackTitle : openText, [this] { openPopover(); }});
    const qsizetype first = items.size();
    if (m_menuItems)
        items.append(m_menuItems());
    if (items.size() > first)
        items[first].separatorBefore = true;
    return items;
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
