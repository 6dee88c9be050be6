#include "widget/WidgetHost.h"

#include "widget/CommuteWidget.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/kit/EffectiveColorScheme.h"
#include "ui/kit/ViewEnvironment.h"
#include "widget/WidgetWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolvane {

namespace {

// Between a widget and the screen edge, and between neighbouring widgets.
constexpr int kSpacing = 16;

QString commuteKind()
{
    return CommuteWidget::configuration().kind;
}

QRect primaryArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QString screenName(const QWidget *window)
{
    const QScreen *screen = window->screen();
    return screen ? screen->name() : QString();
}

} // namespace

WidgetHost::WidgetHost(std::optional<QString> containerDir, Clock &clock, Opener opener, QObject *parent)
    : QObject(parent), m_containerDir(std::move(containerDir)), m_opener(std::move(opener)),
      m_driver(CommuteTimelineProvider(m_containerDir, clock), clock),
      m_compositor(new CompositorWatch(this)), m_environment(new ViewEnvironment(nullptr, this)),
      m_scheme(new EffectiveColorScheme(m_environment, this))
{
    // The widget has no theme of its own: it follows the desktop's light or dark preference.
    m_scheme->apply(std::nullopt);
    if (m_containerDir)
        m_registry.emplace(*m_containerDir);
    connect(&m_driver, &CommuteTimelineDriver::entryChanged, this, &WidgetHost::showCurrentEntry);
}

WidgetHost::~WidgetHost()
{
    for (const QPointer<WidgetWindow> &window : std::as_const(m_windows))
        delete window.data();
}

bool WidgetHost::start(WidgetFamily firstFamily)
{
    WidgetRegistry::Restored restored = m_registry ? m_registry->restore() : WidgetRegistry::Restored();
    m_placements = std::move(restored.placements);
    m_keepRecord = restored.keepRecord;
    m_windows.clear();
    for (qsizetype i = 0; i < m_placements.size(); ++i)
        m_windows.append(nullptr);
    bool hasWidget = false;
    for (qsizetype i = 0; i < m_placements.size(); ++i) {
        if (m_placements.at(i).kind == commuteKind()) {
            showWindow(i);
            hasWidget = true;
        }
    }

    m_driver.reload();
    if (m_containerDir) {
        m_watcher = std::make_unique<WidgetReloadWatcher>(*m_containerDir, QStringList{commuteKind()});
        connect(m_watcher.get(), &WidgetReloadWatcher::reloadRequested, &m_driver,
                &CommuteTimelineDriver::reload);
        // The main program ran for the first time: its snapshot may be there before any stamp, and
        // placements made meanwhile still need recording.
        connect(m_watcher.get(), &WidgetReloadWatcher::containerAppeared, this, [this] {
            m_driver.reload();
            if (m_unrecorded)
                record();
        });
    }

    if (!hasWidget)
        placeWidget(firstFamily);
    else if (restored.setAside)
        record();
    return hasWidget;
}

bool WidgetHost::addWidget(WidgetFamily family)
{
    if (m_placements.size() >= kWidgetPlacementsMaxCount)
        return false;
    placeWidget(family);
    return true;
}

void WidgetHost::placeWidget(WidgetFamily family)
{
    const QRect area = primaryArea();
    const QPoint position = freeSpot(area, widgetFamilySize(family).toSize(), takenRects());
    m_placements.append({commuteKind(), widgetFamilyName(family), position, QString()});
    m_windows.append(nullptr);
    showWindow(m_placements.size() - 1);
    m_placements.last().screen = screenName(m_windows.last());
    record();
}

void WidgetHost::showWindow(qsizetype index)
{
    WidgetPlacement &placement = m_placements[index];
    const WidgetFamily family = CommuteWidget::familyForDrawing(placement.family);
    auto *window = new WidgetWindow(family, m_driver.currentEntry(), m_compositor, m_environment);
    // A placement on a screen that is gone (or off every screen) comes back on the primary one.
    const QRect wanted(placement.position, widgetFamilySize(family).toSize());
    if (!QGuiApplication::screenAt(wanted.center()))
        placement.position = freeSpot(primaryArea(), wanted.size(), takenRects());
    window->move(placement.position);
    m_windows[index] = window;
    // The link of what the window shows: Settings while the addresses are missing, else the map.
    connect(window, &WidgetWindow::clicked, this, [this, window] {
        if (m_opener)
            m_opener(window->rootView()->widgetUrl());
    });
    connect(window, &WidgetWindow::moved, this,
            [this, window](const QPoint &position) { recordMove(window, position); });
    connect(window, &WidgetWindow::familyChosen, this,
            [this, window](WidgetFamily chosen) { setFamily(window, chosen); });
    connect(window, &WidgetWindow::removeRequested, this, [this, window] { remove(window); });
    window->show();
}

QList<WidgetWindow *> WidgetHost::windows() const
{
    QList<WidgetWindow *> list;
    for (const QPointer<WidgetWindow> &window : m_windows) {
        if (window)
            list.append(window);
    }
    return list;
}

qsizetype WidgetHost::indexOf(const WidgetWindow *window) const
{
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i) == window)
            return i;
    }
    return -1;
}

void WidgetHost::setFamily(WidgetWindow *window, WidgetFamily family)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    window->setFamily(family);
    m_placements[index].family = widgetFamilyName(family);
    record();
}

void WidgetHost::remove(WidgetWindow *window)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    m_placements.removeAt(index);
    m_windows.removeAt(index);
    window->hide();
    window->deleteLater();
    record();
    if (windows().isEmpty())
        emit lastWidgetRemoved();
}

void WidgetHost::recordMove(WidgetWindow *window, const QPoint &position)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    m_placements[index].position = position;
    m_placements[index].screen = screenName(window);
    record();
}

void WidgetHost::record()
{
    if (!m_registry || m_keepRecord)
        return;
    // Without the container yet, the record is made once it appears; a read-only one is left alone.
    const WidgetRegistry::SaveResult result = m_registry->save(m_placements);
    m_unrecorded = result == WidgetRegistry::SaveResult::noContainer;
}

void WidgetHost::showCurrentEntry()
{
    for (const QPointer<WidgetWindow> &window : std::as_const(m_windows)) {
        if (window)
            window->setEntry(m_driver.currentEntry());
    }
}

QList<QRect> WidgetHost::takenRects() const
{
    QList<QRect> taken;
    for (const QPointer<WidgetWindow> &window : m_windows) {
        if (window)
            taken.append(window->geometry());
    }
    return taken;
}

QPoint WidgetHost::freeSpot(const QRect &area, const QSize &size, const QList<QRect> &taken)
{
    const auto isFree = [&](const QRect &candidate) {
        for (const QRect &rect : taken) {
            if (rect.adjusted(-kSpacing / 2, -kSpacing / 2, kSpacing / 2, kSpacing / 2).intersects(candidate))
                return false;
        }
        return true;
    };
    const QPoint topRight(area.right() + 1 - kSpacing - size.width(), area.top() + kSpacing);
    for (int x = topRight.x(); x >= area.left() + kSpacing; x -= kSpacing) {
        for (int y = topRight.y(); y + size.height() <= area.bottom() + 1 - kSpacing; y += kSpacing) {
            const QRect candidate(QPoint(x, y), size);
            if (isFree(candidate))
                return candidate.topLeft();
        }
    }
    return topRight;
}

} // namespace tolvane
