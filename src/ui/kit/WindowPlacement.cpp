#include "ui/kit/WindowPlacement.h"

#include <QCursor>
#include <QEvent>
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

// The screen a window opened from `openerFrame` (none: from the pointer) goes on.
QScreen *screenFor(const std::optional<QRect> &openerFrame)
{
    QScreen *screen = openerFrame ? QGuiApplication::screenAt(openerFrame->center())
                                  : QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Sized as it will show (a window held to its content's size takes it only once polished).
void settleSize(QWidget *window)
{
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
}

bool isResizable(QWidget *window)
{
    const bool fixedByLayout =
        window->layout() && window->layout()->sizeConstraint() == QLayout::SetFixedSize;
    return !fixedByLayout && window->minimumSize() != window->maximumSize();
}

// Content that needs more than the screen has (large text on a small screen) scrolls inside a
// window that fits, instead of pushing the window past the screen's edges.
void holdToRoom(QWidget *window, QSize room)
{
    if (window->minimumWidth() > room.width())
        window->setMinimumWidth(room.width());
    if (window->minimumHeight() > room.height())
        window->setMinimumHeight(room.height());
}

// A window placed before the desktop framed it was placed with a guess at its frame. Once framed
// (the desktop moves it as it adds the frame), a frame that reaches past the screen's free area is
// placed again, this once: later moves are the user's.
class PlaceAgainOnceFramed : public QObject {
public:
    explicit PlaceAgainOnceFramed(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            !decoration(window).isNull()) {
            window->removeEventFilter(this);
            deleteLater();
            // Not from inside the desktop's own move.
            QMetaObject::invokeMethod(
                window, [window] { placeAgain(window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void placeAgain(QWidget *window)
    {
        const QScreen *screen = window->screen();
        if (!screen || !window->isVisible())
            return;
        const QRect frame = window->frameGeometry();
        const QRect available = screen->availableGeometry();
        if (available.contains(frame))
            return;
        const QMargins framing = decoration(window);
        const bool resizable = isResizable(window);
        const QRect placed = frameNearOpener(frame.size(), frame, available, resizable);
        if (resizable) {
            holdToRoom(window, available.size().shrunkBy(framing));
            window->resize(placed.marginsRemoved(framing).size().expandedTo(window->minimumSize()));
        }
        window->move(placed.topLeft());
    }
};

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

bool fits(QWidget *window, const std::optional<QRect> &openerFrame, const QMargins &decoration)
{
    const QScreen *screen = screenFor(openerFrame);
    if (!screen)
        return true;
    settleSize(window);
    const QSize room = screen->availableGeometry().size().shrunkBy(decoration);
    const QSize wanted = window->sizeHint();
    return wanted.width() <= room.width() && wanted.height() <= room.height();
}

void placeNear(QWidget *window, const std::optional<QRect> &openerFrame, const QMargins &decoration)
{
    QScreen *screen = screenFor(openerFrame);
    if (!screen)
        return;
    settleSize(window);
    const bool resizable = isResizable(window);
    if (resizable)
        holdToRoom(window, screen->availableGeometry().size().shrunkBy(decoration));
    QSize size = window->size();
    if (!resizable || !window->testAttribute(Qt::WA_Resized))
        size = size.expandedTo(window->sizeHint());
    const QRect placed =
        frameNearOpener(size.grownBy(decoration), openerFrame, screen->availableGeometry(), resizable);
    if (resizable)
        window->resize(placed.marginsRemoved(decoration).size().expandedTo(window->minimumSize()));
    // A window's position is its frame's.
    window->move(placed.topLeft());
    if (decoration.isNull())
        new PlaceAgainOnceFramed(window);
}

} // namespace tolvane::WindowPlacement
