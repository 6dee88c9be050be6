#include "ui/forms/FormDecorations.h"

#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QLabel>
#include <QPainter>

namespace tolvane {

QFont formFont(const QFont &base, double points, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(points * Typeface::desktopTextScale() * Typeface::qtPointsPerLayoutPoint);
    font.setWeight(weight);
    return font;
}

void setLabelColor(QLabel *label, const AdaptiveColor &color, ColorScheme scheme)
{
    QPalette palette = label->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, color.resolved(scheme));
    label->setPalette(palette);
}

StatusDot::StatusDot(int diameter, const AdaptiveColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDot::setColor(const AdaptiveColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.resolved(ViewEnvironment::of(this)->colorScheme()));
    painter.drawEllipse(QRectF(rect()));
}

RoundedPanel::RoundedPanel(const AdaptiveColor &fill, double radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{}

void RoundedPanel::setFill(const AdaptiveColor &fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.resolved(ViewEnvironment::of(this)->colorScheme()));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace tolvane
