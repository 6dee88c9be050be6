/*
 * Draws a rounded badge with a dot, a phrase and an optional delay text, and measures itself for
 * the layout around it. New content and environment changes both end in refresh(), which builds a
 * fresh model through presentMoodBadge and stops there if nothing differs. Measuring and painting
 * both ask linesAt() how the text breaks, so the reported height and the drawn lines agree for the
 * same width. The dot is a child widget that is moved into place, not painted here.
 */
#include "ui/popover/MoodBadge.h"

#include "ui/kit/AccessibleRoles.h"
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
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A text for screen readers, named by what it shows.
    AccessibleRoles::setRole(this, QAccessible::StaticText);
    // The default model has a text size of 0, so at a non-zero font scale this first refresh gets
    // past the equality check and fills in the badge.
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
    // Compared before the move below overwrites the old model. These three fields decide the size;
    // a change of mood or colour alone repaints without a new layout pass.
    const bool resized = model.textPoints != m_model.textPoints || model.phrase != m_model.phrase ||
                         model.delayText != m_model.delayText;
    m_model = std::move(model);
    m_dot->setMood(m_model.mood);
    setToolTip(m_model.toolTip);
    setAccessibleName(shownText());
    if (resized)
        updateGeometry();
    // The dot's height on the badge follows the font, and a new font need not bring a resize
    // event.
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
    // The fixed parts come to 2 * 14 + 10 + 8 = 46; a delay adds its own width and another gap of
    // 8.
    double width =
        2 * M::horizontalPadding + M::dotSize + M::spacing + metrics.horizontalAdvance(m_model.phrase);
    if (m_model.delayText)
        width += M::spacing + metrics.horizontalAdvance(*m_model.delayText);
    const double height = 2 * M::verticalPadding + firstLineHeight();
    // Rounding up keeps the text room at least as wide as the text, so a badge of this width stays
    // on one line.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize MoodBadge::minimumSizeHint() const
{
    // As narrow as the longest word allows.
    const QFontMetricsF metrics(textFont());
    double widest = 0;
    for (const QString &word : shownText().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const int width = int(std::ceil(2 * M::horizontalPadding + M::dotSize + M::spacing + widest));
    return {width, heightForWidth(width)};
}

double MoodBadge::firstLineHeight() const
{
    return std::max(M::dotSize, QFontMetricsF(textFont()).height());
}

std::optional<QStringList> MoodBadge::linesAt(double width) const
{
    // Passes on what the paddings, the dot and its gap leave for text: a badge 146 wide has 146 -
    // 28 - 10 - 8 = 100.
    return moodBadgeLines(m_model.phrase, m_model.delayText, textFont(),
                          width - 2 * M::horizontalPadding - M::dotSize - M::spacing);
}

int MoodBadge::heightForWidth(int width) const
{
    const std::optional<QStringList> lines = linesAt(width);
    // firstLineHeight() already covers the first line, so three lines add two line spacings.
    const double more = lines ? (lines->size() - 1) * QFontMetricsF(textFont()).lineSpacing() : 0;
    return int(std::ceil(2 * M::verticalPadding + firstLineHeight() + more));
}

void MoodBadge::resizeEvent(QResizeEvent *event)
{
    EnvironmentWidget::resizeEvent(event);
    placeDot();
}

void MoodBadge::placeDot()
{
    // The dot need not begin at its widget's corner, so its offset inside the widget is subtracted
    // to put the dot itself at the padding.
    const QRectF dot = m_dot->dotRect();
    m_dot->move(int(std::round(M::horizontalPadding - dot.left())),
                int(std::round(M::verticalPadding + firstLineHeight() / 2 - dot.height() / 2 - dot.top())));
}

void MoodBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF shape = QRectF(rect());
    const std::optional<QStringList> lines = linesAt(width());
    if (lines) {
        // Several lines: the ends keep the one-line badge's roundness.
        const double radius = (2 * M::verticalPadding + firstLineHeight()) / 2;
        painter.fillPath(Painting::continuousRoundedRect(shape, radius), m_model.fillColor);
        Painting::strokeInsideRoundedRect(painter, shape, radius, m_model.borderColor, M::borderWidth);
    } else {
        painter.fillPath(Painting::capsule(shape), m_model.fillColor);
        Painting::strokeInsideCapsule(painter, shape, m_model.borderColor, M::borderWidth);
    }

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // Text is drawn from its baseline: centre the font's height in the first line's band, then go
    // down by the ascent. For a font taller than the dot the centring part is 0.
    const double firstBaseline =
        M::verticalPadding + (firstLineHeight() - metrics.height()) / 2 + metrics.ascent();
    double x = M::horizontalPadding + M::dotSize + M::spacing;
    painter.setFont(font);
    painter.setPen(m_model.textColor);
    if (lines) {
        for (qsizetype i = 0; i < lines->size(); ++i)
            painter.drawText(QPointF(x, firstBaseline + i * metrics.lineSpacing()), lines->at(i));
        // The delay is already the last of these lines, so the side-by-side drawing below must not
        // run.
        return;
    }
    painter.drawText(QPointF(x, firstBaseline), m_model.phrase);
    if (m_model.delayText) {
        // The same gap that sizeHint() counts between the phrase and the delay.
        x += metrics.horizontalAdvance(m_model.phrase) + M::spacing;
        painter.drawText(QPointF(x, firstBaseline), *m_model.delayText);
    }
}

} // namespace tolvane
