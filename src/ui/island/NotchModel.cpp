/*
 * Holds the island's shared state and derives its geometry from it on every call, so nothing
 * derived can go stale. The look and the display metrics give a size, the size is centred in the
 * canvas, and the canvas origin shifts that rectangle onto the screen. The window frame builds on
 * the screen rectangle, while hit testing stays in canvas coordinates.
 */
#include "ui/island/NotchModel.h"

#include <algorithm>

namespace tolvane {

QString notchStateName(NotchState state)
{
    switch (state) {
    case NotchState::glance:
        return QStringLiteral("glance");
    case NotchState::peek:
        return QStringLiteral("peek");
    case NotchState::expanded:
        return QStringLiteral("expanded");
    }
    // Reached only by a value outside the enum, which reads as the slim look.
    return QStringLiteral("glance");
}

NotchModel::NotchModel(NotchMetrics metrics, QObject *parent) : QObject(parent), m_metrics(std::move(metrics))
{}

void NotchModel::setState(NotchState state)
{
    // Stored before the signal, so a directly connected slot reads the new value; a slot that
    // writes the state again unconditionally would recurse.
    m_state = state;
    emit stateChanged();
}

void NotchModel::setMetrics(const NotchMetrics &metrics)
{
    m_metrics = metrics;
    emit metricsChanged();
}

void NotchModel::setExpandedContentHeight(double height)
{
    m_expandedContentHeight = height;
    emit expandedContentHeightChanged();
}

void NotchModel::setPeekContentWidth(double width)
{
    m_peekContentWidth = width;
    emit peekContentWidthChanged();
}

void NotchModel::setResetToken(int token)
{
    m_resetToken = token;
    emit resetTokenChanged();
}

double NotchModel::islandContentWidth() const
{
    const double upper =
        std::min(m_metrics.screenFrame.width(), NotchGeometry::kMaxCanvasWidth) - kScreenEdgeAllowance;
    // The upper limit is applied last, so it beats the minimum: a 400 wide canvas gives 376, not
    // 384.
    return std::min(upper, std::max(m_peekContentWidth, kMinContentWidth));
}

QSizeF NotchModel::islandSize() const
{
    switch (m_state) {
    case NotchState::glance:
        return {m_metrics.hasNotch ? m_metrics.notchRect.width() + kHousingAllowance : kPlainPillWidth,
                m_metrics.menuBarHeight};
    case NotchState::peek:
        return {islandContentWidth(), m_metrics.menuBarHeight + kPeekDrop};
    case NotchState::expanded:
        return {islandContentWidth(), m_expandedContentHeight};
    }
    return {};
}

double NotchModel::expandedTopBand() const
{
    const bool belowPanel = !m_metrics.hasNotch && m_metrics.islandTop > m_metrics.screenFrame.top();
    return belowPanel ? 0 : m_metrics.menuBarHeight;
}

QRectF NotchModel::islandRectInCanvas() const
{
    const QSizeF island = islandSize();
    return {(canvasSize().width() - island.width()) / 2, 0, island.width(), island.height()};
}

QPointF NotchModel::canvasOrigin() const
{
    // Half the canvas width cancels against the centring in islandRectInCanvas(), leaving the
    // island's middle on the notch rectangle's centre.
    return {m_metrics.notchRect.center().x() - canvasSize().width() / 2, m_metrics.islandTop};
}

QRectF NotchModel::islandRectOnScreen() const
{
    return islandRectInCanvas().translated(canvasOrigin());
}

QRect NotchModel::panelFrame(const QMarginsF &shadow, const QSizeF &room) const
{
    const QRectF island = islandRectOnScreen();
    const QSizeF size = island.size().expandedTo(room);
    // Half the extra width goes to each side: a 384 wide island with room for 500 starts 58
    // further left. Rounding outwards afterwards keeps fractional edges inside the window.
    return QRectF(island.left() - (size.width() - island.width()) / 2, island.top(), size.width(),
                  size.height())
        .marginsAdded(shadow)
        .toAlignedRect();
}

NotchHit NotchModel::hitTest(const QPointF &point) const
{
    const QRectF island = islandRectInCanvas();
    // Half-open, like a pixel grid: the first point past the right or bottom edge is outside.
    if (point.x() < island.left() || point.y() < island.top() || point.x() >= island.right() ||
        point.y() >= island.bottom())
        return NotchHit::none;
    return m_state == NotchState::expanded ? NotchHit::content : NotchHit::expand;
}

} // namespace tolvane
