#include "ui/popover/PulseDotView.h"

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Painting.h"
#include "ui/popover/MoodBadgePresenter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvane {

PulseDotView::PulseDotView(TrafficMood mood, double size, QWidget *parent)
    : QWidget(parent), m_mood(mood), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

void PulseDotView::setMood(TrafficMood mood)
{
    if (mood == m_mood)
        return;
    m_mood = mood;
    update();
}

QSize PulseDotView::sizeHint() const
{
    const int side = int(std::ceil(m_size + 2 * glowMargin));
    return {side, side};
}

void PulseDotView::paint(QPainter &painter, const QRectF &dot, TrafficMood mood)
{
    const PulseDotStyle style = pulseDotStyle(mood);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * style.dotOpacity);
    QPainterPath circle;
    circle.addEllipse(dot);
    Painting::drawGlow(painter, circle, AdaptiveColor::withAlpha(style.color, style.glowOpacity),
                       style.glowRadius);
    painter.fillPath(circle, style.color);
    painter.restore();
}

void PulseDotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, dotRect(), m_mood);
}

} // namespace tolvane
