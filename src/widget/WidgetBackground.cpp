#include "widget/WidgetBackground.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"

#include <QPainter>

namespace tolvane {

QLinearGradient WidgetBackground::gradient(const QRectF &rect, ColorScheme scheme)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, Palette::backgroundTop().resolved(scheme));
    gradient.setColorAt(1.0, Palette::backgroundBottom().resolved(scheme));
    return gradient;
}

void WidgetBackground::paint(QPainter &painter, const QRectF &rect, ColorScheme scheme, double cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient(rect, scheme));
    if (cornerRadius > 0)
        painter.drawPath(Painting::continuousRoundedRect(rect, cornerRadius));
    else
        painter.drawRect(rect);
    painter.restore();
}

} // namespace tolvane
