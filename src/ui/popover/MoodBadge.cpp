#include "ui/popover/MoodBadge.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PulseDotView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvane {

namespace M = MoodBadgeMetrics;

MoodBadge::MoodBadge(QWidget *parent)
    : EnvironmentWidget(parent), m_dot(new PulseDotView(TrafficMood::unknown, M::dotSize, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void MoodBadge::setContent(TrafficMood mood, const QString &phrase, int delayMinutes,
                           const std::optional<QString> &explanation)
{
    m_mood = mood;
    m_phrase = phrase;
    m_delayMinutes = delayMinutes;
    m_explanation = explanation;
    refresh();
}

void MoodBadge::environmentChanged()
{
    refresh();
}

void MoodBadge::refresh()
{
    MoodBadgeModel model = presentMoodBadge(m_mood, m_phrase, m_delayMinutes, m_explanation,
                                            environment()->colorScheme(), environment()->fontScale());
    if (model == m_model)
        return;
    const bool resized = model.textPoints != m_model.textPoints || model.phrase != m_model.phrase ||
                         model.delayText != m_model.delayText;
    m_model = std::move(model);
    m_dot->setMood(m_model.mood);
    setToolTip(m_model.toolTip);
    setAccessibleName(shownText());
    if (resized)
        updateGeometry();
    placeDot();
    update();
}

QFont MoodBadge::textFont() const
{
    return Typeface::font(m_model.textPoints, QFont::Medium);
}

QString MoodBadge::shownText() const
{
    return m_model.delayText ? m_model.phrase + u' ' + *m_model.delayText : m_model.phrase;
}

QSize MoodBadge::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    double width =
        2 * M::horizontalPadding + M::dotSize + M::spacing + metrics.horizontalAdvance(m_model.phrase);
    if (m_model.delayText)
        width += M::spacing + metrics.horizontalAdvance(*m_model.delayText);
    const double height = 2 * M::verticalPadding + std::max(M::dotSize, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void MoodBadge::resizeEvent(QResizeEvent *event)
{
    EnvironmentWidget::resizeEvent(event);
    placeDot();
}

void MoodBadge::placeDot()
{
    const QRectF dot = m_dot->dotRect();
    m_dot->move(int(std::round(M::horizontalPadding - dot.left())),
                int(std::round(height() / 2.0 - dot.height() / 2 - dot.top())));
}

void MoodBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF capsule = QRectF(rect());
    painter.fillPath(Painting::capsule(capsule), m_model.fillColor);
    Painting::strokeInsideCapsule(painter, capsule, m_model.borderColor, M::borderWidth);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double baseline = height() / 2.0 - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    double x = M::horizontalPadding + M::dotSize + M::spacing;
    painter.setFont(font);
    painter.setPen(m_model.textColor);
    painter.drawText(QPointF(x, baseline), m_model.phrase);
    if (m_model.delayText) {
        x += metrics.horizontalAdvance(m_model.phrase) + M::spacing;
        painter.drawText(QPointF(x, baseline), *m_model.delayText);
    }
}

} // namespace tolvane
