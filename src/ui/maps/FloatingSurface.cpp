/*
 * Paints the gradient surface, hairline rules and soft shadow of panels that float over a map. The
 * surface fill and the shadow both take their outline from FloatingSurface::shape, so they agree
 * for rounded and capsule panels alike. A PanelShadow is larger than its panel by margin() on each
 * side, and it does not watch the panel: setPanel has to be called after each move, resize or
 * restyle.
 */
#include "ui/maps/FloatingSurface.h"

#include "ui/kit/Painting.h"

#include <QPainter>

#include <cmath>

namespace tolvane {

namespace M = DetachedMapMetrics;

namespace FloatingSurface {

QPainterPath shape(const QRectF &rect, std::optional<double> cornerRadius)
{
    return cornerRadius ? Painting::continuousRoundedRect(rect, *cornerRadius) : Painting::capsule(rect);
}

void paint(QPainter &painter, const QRectF &rect, std::optional<double> cornerRadius,
           const FloatingSurfaceStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::fillVerticalGradient(painter, shape(rect, cornerRadius), style.top, style.bottom);
    if (cornerRadius)
        Painting::strokeInsideRoundedRect(painter, rect, *cornerRadius, style.border, 1);
    else
        Painting::strokeInsideCapsule(painter, rect, style.border, 1);
    painter.restore();
}

} // namespace FloatingSurface

PanelRule::PanelRule(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PanelRule::PanelRule(double length, double margin, QWidget *parent) : QWidget(parent), m_isUpright(true)
{
    // With a margin of 6 the widget is 13 wide and paintEvent fills column 13 / 2 = 6, which
    // leaves 6 free on either side.
    setFixedSize(int(1 + 2 * margin), int(length));
}

void PanelRule::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PanelRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(m_isUpright ? QRect(width() / 2, 0, 1, height()) : rect(), m_color);
}

PanelShadow::PanelShadow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

int PanelShadow::margin()
{
    return int(std::ceil(M::shadowRadius * 1.5 + M::shadowOffsetY)) + 2;
}

void PanelShadow::setPanel(const QRect &panel, std::optional<double> cornerRadius, const QColor &color)
{
    const int reach = margin();
    // Set before the comparison below: a panel that merely moved needs its shadow moved too,
    // though the pixels stay the same.
    setGeometry(panel.adjusted(-reach, -reach, reach, reach));
    if (panel.size() == m_panelSize && cornerRadius == m_cornerRadius && color == m_color)
        return;
    m_panelSize = panel.size();
    m_cornerRadius = cornerRadius;
    m_color = color;
    update();
}

void PanelShadow::paintEvent(QPaintEvent *)
{
    if (m_panelSize.isEmpty())
        return;
    // Straight from the shared blur cache: a copy of its own would hold the same pixels twice.
    QPainter painter(this);
    // The panel in this widget's own coordinates, undoing the outward adjustment made in setPanel.
    const QRectF panel(QPointF(margin(), margin()), QSizeF(m_panelSize));
    Painting::drawShadow(painter, FloatingSurface::shape(panel, m_cornerRadius), m_color, M::shadowRadius,
                         QPointF(0, M::shadowOffsetY));
}

} // namespace tolvane
