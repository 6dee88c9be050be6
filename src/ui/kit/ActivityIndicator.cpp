/*
 * Paints a ring of spokes whose darkest one moves on in steps. An endless animation, running
 * between showEvent() and hideEvent(), sets m_phase, and paintEvent() derives each spoke's opacity
 * from it.
 */
#include "ui/kit/ActivityIndicator.h"

#include "ui/kit/Animation.h"
#include "ui/kit/Palette.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tolvane {

namespace {
constexpr int kSpokes = 8;
constexpr int kTurnMilliseconds = 1000;
} // namespace

ActivityIndicator::ActivityIndicator(double nominalPoints, double scale, QWidget *parent)
    : QWidget(parent), m_nominal(nominalPoints), m_scale(scale), m_color(Palette::gray().light)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ActivityIndicator::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ActivityIndicator::sizeHint() const
{
    // Rounded up so the widget is never smaller than its nominal size: 13.5 gives 14.
    const int side = int(std::ceil(m_nominal));
    return {side, side};
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!Animation::enabled())
        return;
    // Made on the first show and reused afterwards, so the signal is connected only once.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        // The value runs from 0 to 8 in 1000 ms, so its whole part changes every 125 ms;
        // repainting only then saves the frames between.
        m_animation->setEndValue(double(kSpokes));
        m_animation->setDuration(kTurnMilliseconds);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // The spokes step from one to the next, as a spinner does.
            const double phase = std::floor(value.toDouble());
            if (phase != m_phase) {
                m_phase = phase;
                update();
            }
        });
    }
    m_animation->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    if (m_animation)
        m_animation->stop();
    QWidget::hideEvent(event);
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) * m_scale;
    painter.translate(QRectF(rect()).center());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    QPen pen(m_color, std::max(1.0, side * 0.11), Qt::SolidLine, Qt::RoundCap);
    // Adding kSpokes keeps the remainder from going negative: phase 3 and spoke 0 give age 5, not
    // -3.
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is darkest; the ones behind it fade.
        const int age = (spoke - int(m_phase) + kSpokes) % kSpokes;
        QColor color = m_color;
        // Age 7, the highest, still leaves 0.23 of the colour's own alpha, so no spoke vanishes.
        color.setAlphaF(float(m_color.alphaF() * (1.0 - age * 0.11)));
        pen.setColor(color);
        painter.setPen(pen);
        // The quarter turn taken off below puts spoke 0 at the top; as y grows downward, spoke 2
        // points right.
        const double angle = 2 * M_PI * spoke / kSpokes;
        const double c = std::cos(angle - M_PI / 2);
        const double s = std::sin(angle - M_PI / 2);
        // The round cap adds half the pen width, so the line stops that much short. For a side of
        // 20 the pen is 2.2 wide and the line runs from 4.5 to 8.9, its cap ending at 10.
        painter.drawLine(QPointF(c * inner, s * inner),
                         QPointF(c * (outer - pen.widthF() / 2), s * (outer - pen.widthF() / 2)));
    }
}

} // namespace tolvane
