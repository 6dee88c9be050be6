#include "ui/kit/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tolvane::WindowPlacement {

namespace {

int clampedStart(int start, int length, int areaStart, int areaLength)
{
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaLength - length));
}

} // namespace

QRect frameNearOpener(QSize frameSize, const std::optional<QRect> &openerFrame, const QRect &available,
                      bool resizable)
{
    QSize size = frameSize;
    if (resizable)
        size = size.boundedTo(available.size());
    QRect placed(QPoint(), size);
    placed.moveCenter(openerFrame ? openerFrame->center() : available.center());
    placed.moveLeft(clampedStart(placed.left(), placed.width(), available.left(), available.width()));
    placed.moveTop(clampedStart(placed.top(), placed.height(), available.top(), available.height()));
    return placed;
}

std::optional<QRect> openerFrame(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible())
        return std::nullopt;
    return window->frameGeometry();
}

QMargins decoration(const QWidget *window)
{
    if (!window)
        return {};
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void placeNear(QWidget *window, const std::optional<QRect> &openerFrame, const QMargins &decoration)
{
    QScreen *screen = openerFrame ? QGuiApplication::screenAt(openerFrame->center())
                                  : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Sized as it will show (a window held to its content's size takes it only once polished).
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    const bool fixedByLayout = window->layout() && window->layout()->sizeConstraint() == QLayout::SetFixedSize;
    const bool resizable = !fixedByLayout && window->minimumSize() != window->maximumSize();
    QSize size = window->size();
    if (!resizable || !window->testAttribute(Qt::WA_Resized))
        size = size.expandedTo(window->sizeHint());
    const QRect placed =
        frameNearOpener(size.grownBy(decoration), openerFrame, screen->availableGeometry(), resizable);
    if (resizable)
        window->resize(placed.marginsRemoved(decoration).size().expandedTo(window->minimumSize()));
    // A window's position is its frame's.
    window->move(placed.topLeft());
}

} // namespace tolvane::WindowPlacement
