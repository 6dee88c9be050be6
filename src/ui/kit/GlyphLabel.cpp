/*
 * Measures and paints a symbol and a text in one row, working from a Style alone, so the static
 * functions need no widget. measure() gives the size on one line, and heightAt() departs from it
 * only when a wrapping text gets less width than that. paint() uses the same symbol widths and gap
 * as the measuring, which keeps the drawing within the measured size. The widget holds one Style,
 * answers the layout's size queries from it rounded up to whole pixels, and tells the layout when
 * a new one measures differently.
 */
#include "ui/kit/GlyphLabel.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/Painting.h"
#include "ui/kit/SymbolCatalogue.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

double symbolBox(const GlyphLabel::Style &style)
{
    return style.symbol.isEmpty() ? 0 : SymbolCatalogue::boxSize(style.symbolPoints);
}

double symbolWidth(const GlyphLabel::Style &style)
{
    // The frame can widen the symbol's room but not cut into its box: a box of 14 takes 20 in a
    // frame of 20, and 14 in a frame of 0 or 10.
    return style.symbol.isEmpty() ? 0 : std::max(style.symbolFrame, symbolBox(style));
}

// Everything beside the text across: padding, symbol and the gap after it.
double besideText(const GlyphLabel::Style &style)
{
    const double gap = !style.symbol.isEmpty() && !style.text.isEmpty() ? style.spacing : 0;
    return style.padding.left() + style.padding.right() + symbolWidth(style) + gap;
}

QRectF wrappedTextRect(const GlyphLabel::Style &style, double textWidth)
{
    // The height of 1e6 stands for no limit, so the result is as high as the lines need. The width
    // is kept at 1 or more because padding and symbol may use up all the label was given.
    return QFontMetricsF(style.font)
        .boundingRect(QRectF(0, 0, std::max(1.0, textWidth), 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                      style.text);
}

} // namespace

GlyphLabel::GlyphLabel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as a label: a text, named by what it says.
    AccessibleRoles::setRole(this, QAccessible::StaticText);
}

void GlyphLabel::setStyle(const Style &style)
{
    if (style == m_style)
        return;
    // Has to be worked out before m_style is replaced. Wrapping is compared separately, since it
    // changes the size policy and the minimum even when the one-line size stays the same.
    const bool resized = measure(style) != measure(m_style) || style.wraps != m_style.wraps;
    if (style.wraps != m_style.wraps) {
        QSizePolicy policy(style.wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Layouts read this flag from the policy, and setting a new policy would otherwise drop
        // it.
        policy.setHeightForWidth(style.wraps);
        setSizePolicy(policy);
    }
    m_style = style;
    if (resized)
        updateGeometry();
    // Colours can change without the size, so a repaint is due either way.
    update();
}

QSizeF GlyphLabel::measure(const Style &style)
{
    const QFontMetricsF metrics(style.font);
    const double textWidth = style.text.isEmpty() ? 0 : metrics.horizontalAdvance(style.text);
    // An empty text adds no line height, so a label with only a symbol is as high as the symbol's
    // box and the padding.
    const double textHeight = style.text.isEmpty() ? 0 : metrics.height();
    const double gap = !style.symbol.isEmpty() && !style.text.isEmpty() ? style.spacing : 0;
    const double width = symbolWidth(style) + gap + textWidth;
    const double height = std::max(symbolBox(style), textHeight);
    return {width + style.padding.left() + style.padding.right(),
            height + style.padding.top() + style.padding.bottom()};
}

double GlyphLabel::heightAt(const Style &style, double width)
{
    const QSizeF line = measure(style);
    if (!style.wraps || style.text.isEmpty() || width >= line.width())
        return line.height();
    // Only the text wraps; the symbol keeps its room beside it. At a width of 120 with 30 taken
    // beside the text, the lines break within 90.
    const double text = wrappedTextRect(style, width - besideText(style)).height();
    return std::max(symbolBox(style), text) + style.padding.top() + style.padding.bottom();
}

QSize GlyphLabel::minimumSizeHint() const
{
    if (!m_style.wraps)
        return sizeHint();
    // Down to the longest word.
    const QFontMetricsF metrics(m_style.font);
    double word = 0;
    for (const QString &part : m_style.text.split(u' ', Qt::SkipEmptyParts))
        word = std::max(word, metrics.horizontalAdvance(part));
    // Rounding down could leave the longest word a fraction too little room.
    const int width = int(std::ceil(besideText(m_style) + word));
    return {width, heightForWidth(width)};
}

int GlyphLabel::heightForWidth(int width) const
{
    return int(std::ceil(heightAt(m_style, width)));
}

QSizeF GlyphLabel::contentSize() const
{
    return measure(m_style);
}

QSize GlyphLabel::sizeHint() const
{
    const QSizeF size = contentSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void GlyphLabel::paint(QPainter &painter, const QRectF &rect, const Style &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (style.capsuleColor.isValid() && style.capsuleColor.alpha() > 0)
        painter.fillPath(Painting::capsule(rect), style.capsuleColor);
    const QRectF content = rect.marginsRemoved(style.padding);
    double x = content.left();
    if (!style.symbol.isEmpty()) {
        const double box = symbolBox(style);
        const double frame = symbolWidth(style);
        // Centred in its frame both ways: a box of 14 in a frame of 20 starts 3 in from the left.
        SymbolCatalogue::paint(painter,
                               QRectF(x + (frame - box) / 2, content.center().y() - box / 2, box, box),
                               style.symbol, style.symbolColor, style.symbolWeight);
        x += frame + (style.text.isEmpty() ? 0 : style.spacing);
    }
    // The room left here is the width less what besideText() counts, so lines wrap at the widths
    // where heightAt() reckons with wrapped lines. Text that fits, or may not wrap, is drawn as
    // one line below.
    if (style.wraps && content.right() - x < QFontMetricsF(style.font).horizontalAdvance(style.text)) {
        painter.setFont(style.font);
        painter.setPen(style.textColor);
        painter.drawText(QRectF(x, content.top(), content.right() - x, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, style.text);
    } else if (!style.text.isEmpty()) {
        const QFontMetricsF metrics(style.font);
        // Centres the line's full height and then goes down by the ascent, as text is drawn from
        // its baseline. With the centre at 10, ascent 12 and descent 4, the baseline is at 14.
        const double baseline =
            content.center().y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
        painter.setFont(style.font);
        painter.setPen(style.textColor);
        painter.drawText(QPointF(x, baseline), style.text);
    }
    painter.restore();
}

void GlyphLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The capsule spans the full width but only the height the content needs: a label 40 high that
    // needs 24 is painted from 8 down.
    const QSizeF size(width(), heightAt(m_style, width()));
    // Centred vertically when the layout gives more height than asked for.
    paint(painter, QRectF(QPointF(0, (height() - size.height()) / 2), QSizeF(width(), size.height())),
          m_style);
}

} // namespace tolvane
