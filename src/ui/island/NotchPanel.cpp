/*
 * Keeps an X11 window fitted round the island and moves the keyboard focus to it and back. Model
 * changes reach place() through the coalescer, while frames reported by the view go straight to
 * followIsland(); both size the window from panelFrame() and spread the view over it before the
 * shapes are read from the view. The margins and the compositing flag change together in
 * followCompositor(), since the frame and the mask depend on them. Focus runs apart from this:
 * followState() takes or returns it, and m_holdsFocus pairs the two.
 */
#include "ui/island/NotchPanel.h"

#include "ui/island/NotchIslandView.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/X11Connection.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace tolvane {

namespace {

// Limits where the window takes pointer events (X11's input shape); the rest passes through to
// whatever lies beneath.
void setInputRegion(QWidget &window, const QRegion &region)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    // X11 counts device pixels, Qt logical ones. Rounding outward keeps the region from falling
    // short of the island: at ratio 1.5, x 11 and width 101 span 16.5 to 168, which becomes x 16
    // and width 152.
    const double ratio = window.devicePixelRatioF();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &rect : region) {
        const QRect native =
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                .toAlignedRect();
        rectangles.push_back(
            {qint16(native.x()), qint16(native.y()), quint16(native.width()), quint16(native.height())});
    }
    // Replaces the whole earlier input region; an empty one sends no rectangles, and the window
    // then takes no pointer events at all.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, quint32(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}

} // namespace

NotchPanel::NotchPanel(NotchModel &model, NotchIslandView *view, CompositorWatch &compositor, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
      m_model(model), m_view(view), m_coalescer(new RedrawCoalescer([this] { place(); }, this)),
      m_compositor(compositor), m_compositing(compositor.compositingAssumed())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tolvane"));
    m_margins = shadowMarginsFor(m_compositing);
    m_view->setParent(this);
    m_view->setShadowMargins(m_margins);
    for (auto signal : {&NotchModel::stateChanged, &NotchModel::metricsChanged,
                        &NotchModel::peekContentWidthChanged, &NotchModel::expandedContentHeightChanged})
        m_coalescer->watch(&m_model, signal);
    // The window follows a moving island: it holds every size the island passes through, and
    // without a compositor its cut-out follows the island's outline.
    connect(m_view, &NotchIslandView::islandFrameChanged, this, &NotchPanel::followIsland);
    connect(&m_model, &NotchModel::stateChanged, this, &NotchPanel::followState);
    connect(&m_compositor, &CompositorWatch::compositingChanged, this, &NotchPanel::followCompositor);
    // The native window must exist before the next line, as windowHandle() is null until then.
    // Filtering the QWindow shows pointer events before Qt hands them to the view.
    create();
    windowHandle()->installEventFilter(this);
    place();
}

NotchPanel::~NotchPanel()
{
    // The island still reports while the window goes (it settles when hidden).
    disconnect(m_view, nullptr, this, nullptr);
    // When QWidget's own destructor hides the window, this class's hideEvent() no longer runs, so
    // the focus goes back here, while the window id is still valid.
    returnKeyboardFocus();
}

void NotchPanel::followState()
{
    if (isVisible() && m_model.state() == NotchState::expanded)
        takeKeyboardFocus();
    else
        returnKeyboardFocus();
}

void NotchPanel::hideEvent(QHideEvent *event)
{
    returnKeyboardFocus();
    QWidget::hideEvent(event);
}

void NotchPanel::takeKeyboardFocus()
{
    xcb_connection_t *connection = X11::connection();
    // A repeated state change while the island stays open must not pull the focus back from a
    // window that has got it since, nor overwrite the remembered one.
    if (m_holdsFocus || !connection)
        return;
    const auto window = xcb_window_t(winId());
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (focus && focus->focus != window) {
        m_previousFocus = focus->focus;
        m_previousRevert = focus->revert_to;
    }
    std::free(focus);
    // The window manager would not give an override-redirect window the focus: the island sets it.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
    m_holdsFocus = true;
}

void NotchPanel::returnKeyboardFocus()
{
    if (!m_holdsFocus)
        return;
    // Cleared before any early return, so closing, hiding and destroying in turn hand the focus
    // back at most once.
    m_holdsFocus = false;
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return;
    const auto window = xcb_window_t(winId());
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    // No reply counts as no focus, which passes as still ours below. So does the root window: once
    // the panel is unmapped, the server reverts the focus to its parent, as XCB_INPUT_FOCUS_PARENT
    // asked.
    const xcb_window_t now = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Someone else took the focus meanwhile (a window opened from the island): it stays there.
    const bool stillOurs = now == window || now == XCB_NONE || now == XCB_INPUT_FOCUS_POINTER_ROOT ||
                           (screen && now == screen->root);
    if (!stillOurs)
        return;
    xcb_window_t previous = m_previousFocus;
    // Both excluded values are special focus constants, not window ids, so there are no attributes
    // to query for them.
    if (previous != XCB_NONE && previous != XCB_INPUT_FOCUS_POINTER_ROOT) {
        // A window that has gone or is no longer on screen cannot take it.
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, previous), nullptr);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            previous = XCB_INPUT_FOCUS_POINTER_ROOT;
        std::free(attributes);
    }
    xcb_set_input_focus(connection, m_previousRevert, previous, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

QMarginsF NotchPanel::shadowMarginsFor(bool compositing)
{
    if (!compositing)
        return {};
    // The order is left, top, right, bottom. A radius of 10 with an offset of 4 would give 10, 0,
    // 10, 14.
    constexpr double radius = NotchIslandMetrics::kShadowRadius;
    return {radius, 0, radius, radius + NotchIslandMetrics::kShadowOffsetY};
}

void NotchPanel::followCompositor()
{
    const bool compositing = m_compositor.compositingAssumed();
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    m_margins = shadowMarginsFor(m_compositing);
    m_view->setShadowMargins(m_margins);
    // applyShape() sets a mask only without compositing and never removes one, so the old cut-out
    // would go on clipping the shadow.
    if (m_compositing)
        clearMask();
    place();
}

void NotchPanel::place()
{
    // The order matters: the view is flushed before its extent decides the frame, and resized
    // before applyShape() reads its rectangle. Since it fills the window from (0, 0), its
    // coordinates serve as window coordinates.
    m_view->flush();
    const QRect frame = m_model.panelFrame(m_margins, m_view->islandExtent());
    if (geometry() != frame)
        setGeometry(frame);
    m_view->setGeometry(rect());
    applyShape();
}

void NotchPanel::followIsland()
{
    // When the frame is unchanged, only the mask is renewed, and only without compositing; the
    // input region stays as last set.
    const QRect frame = m_model.panelFrame(m_margins, m_view->islandExtent());
    if (geometry() != frame) {
        setGeometry(frame);
        m_view->setGeometry(rect());
        applyShape();
    } else if (!m_compositing) {
        applyMask();
    }
}

void NotchPanel::applyShape()
{
    // The pointer meets the island where it is heading, not where a move has brought it so far.
    const QRectF island = m_view->islandRect();
    setInputRegion(*this, QRegion(island.toAlignedRect()));
    if (!m_compositing)
        applyMask();
}

void NotchPanel::applyMask()
{
    // Without transparency the window is cut to the island's own shape as drawn.
    setMask(QRegion(m_view->drawnIslandShape().toFillPolygon().toPolygon()));
}

bool NotchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::Enter:
            // Entering the window is not yet entering the island, because the input region is
            // rounded outward. With the island's right edge at 100.4 the region reaches 101, and a
            // pointer at 100.7 still counts as outside.
            setPointerInside(m_view->islandRect().contains(static_cast<QEnterEvent *>(event)->position()));
            break;
        case QEvent::MouseMove:
            setPointerInside(m_view->islandRect().contains(static_cast<QMouseEvent *>(event)->position()));
            break;
        case QEvent::Leave:
            setPointerInside(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotchPanel::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    // Stored before the signal, so a slot that calls isPointerInside() already reads the new
    // value.
    m_pointerInside = inside;
    emit pointerInsideChanged(inside);
}

} // namespace tolvane
