#include "widget/WidgetWindow.h"

#include "ui/kit/TaskbarHints.h"
#include "widget/CommuteWidget.h"
#include "ui/kit/CompositorWatch.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace tolvane {

WidgetWindow::WidgetWindow(WidgetFamily family, CommuteEntry entry, CompositorWatch *compositor,
                           ViewEnvironment *environment, QWidget *parent)
    : WidgetSurface(family, std::move(entry), environment, parent), m_compositor(compositor)
{
    // The widget stays off the taskbar and the pager; the bottom hint keeps it under ordinary windows.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                   Qt::NoDropShadowWindowHint);
    setWindowTitle(CommuteWidget::configuration().displayName);
    setAccessibleName(CommuteWidget::configuration().displayName);
    setAccessibleDescription(CommuteWidget::configuration().description);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSkipsTaskbar(this, true);
    if (m_compositor)
        connect(m_compositor, &CompositorWatch::compositingChanged, this, &WidgetWindow::shapeCorners);
    shapeCorners();
}

void WidgetWindow::shapeCorners()
{
    if (const std::optional<QRegion> shape =
            cornerMask(size(), m_compositor ? m_compositor->isCompositing() : std::nullopt))
        setMask(*shape);
    else
        clearMask();
    update();
}

void WidgetWindow::resizeEvent(QResizeEvent *event)
{
    // A new size (another family) needs its own shape.
    shapeCorners();
    WidgetSurface::resizeEvent(event);
}

QString WidgetWindow::familyTitle(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::systemSmall:
        return QStringLiteral("Small");
    case WidgetFamily::systemMedium:
        return QStringLiteral("Medium");
    case WidgetFamily::systemLarge:
        return QStringLiteral("Large");
    }
    return {};
}

QMenu *WidgetWindow::makeContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *sizes = new QActionGroup(menu);
    for (const WidgetFamily family : CommuteWidget::configuration().supportedFamilies) {
        QAction *action = menu->addAction(familyTitle(family));
        action->setCheckable(true);
        action->setChecked(family == this->family());
        sizes->addAction(action);
        connect(action, &QAction::triggered, this, [this, family] {
            if (family != this->family())
                emit familyChosen(family);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(kRemoveTitle), &QAction::triggered, this, &WidgetWindow::removeRequested);
    return menu;
}

void WidgetWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressOrigin = pos();
    m_dragging = false;
}

void WidgetWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPoint travel = event->globalPosition().toPoint() - *m_pressGlobal;
    if (!m_dragging && travel.manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    move(m_pressOrigin + travel);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressGlobal)
        return QWidget::mouseReleaseEvent(event);
    m_pressGlobal.reset();
    if (m_dragging) {
        m_dragging = false;
        emit moved(pos());
    } else if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void WidgetWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // Dropping a press in progress, so the menu's own clicks start no drag.
    m_pressGlobal.reset();
    m_dragging = false;
    const QPoint at =
        event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(8, 8));
    makeContextMenu()->popup(at);
}

} // namespace tolvane
