/*
 * Draws text, faded groups and accessibility parts through one QPainter, and does the measuring
 * and height sharing that views lay themselves out with. `WidgetText` shrinks, wraps or elides its
 * text and passes the resulting lines to `WidgetCanvas::drawText`, which notes them and either
 * paints them at once or, inside a faded group, queues them. The outermost `withOpacity` paints
 * that queue after the group's marks, so text ends up above them. Canvases made for a group borrow
 * the text list and notes of the outer one, so they must not be kept after the draw callback
 * returns.
 */
#include "widget/views/WidgetCanvas.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kScaleStep = 0.02;

double deviceDpi(const QPainter &painter)
{
    // A painter without a device, or a device reporting no resolution, counts as 96, which also
    // keeps the division in `WidgetCanvas::font` away from zero.
    const QPaintDevice *device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    return dpi > 0 ? dpi : 96;
}

// The lines `text` breaks into within `width`.
QList<QTextLine> breakLines(QTextLayout &layout, double width)
{
    QList<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next `createLine`, since it decides where this line
        // ends. The collected lines refer to `layout`, which has to outlive them.
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    return lines;
}

} // namespace

WidgetCanvas::WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment)
    : m_painter(painter), m_environment(environment), m_dpi(deviceDpi(painter))
{}

// The notes are owned here and reached by raw pointer from the canvases that `withOpacity` makes.
// `parts` stays the caller's list. The inverse of the painter's present transform is kept so that
// rectangles are reported in the coordinates in force now: after a later translation by 10, a
// rectangle at x = 0 is noted at x = 10.
WidgetCanvas::WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment,
                           QList<AccessiblePart> *parts)
    : m_painter(painter), m_environment(environment), m_dpi(deviceDpi(painter)),
      m_ownNotes(std::make_shared<PartNotes>()), m_notes(m_ownNotes.get())
{
    m_notes->parts = parts;
    m_notes->toNotes = painter.worldTransform().inverted();
}

WidgetCanvas::WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment, double opacity,
                           QList<LaidText> *texts, const QTransform &toTarget, PartNotes *notes)
    : m_painter(painter), m_environment(environment), m_dpi(deviceDpi(painter)), m_opacity(opacity),
      m_texts(texts), m_toTarget(toTarget), m_notes(notes)
{}

void WidgetCanvas::note(const QString &name, const QRectF &rect) const
{
    if (!m_notes || !m_notes->parts)
        return;
    // Goes from the current painter to the target painter (a step that matters inside a layer),
    // then back to the coordinates of the noting canvas.
    const QRectF where = (m_painter.worldTransform() * m_toTarget * m_notes->toNotes).mapRect(rect);
    // Within a group, only the covered area is collected; the name is dropped because the group is
    // announced under its own.
    if (m_notes->grouping > 0)
        m_notes->groupRect |= where;
    else if (!name.isEmpty())
        m_notes->parts->append({QAccessible::StaticText, name, where});
}

void WidgetCanvas::asOnePart(QAccessible::Role role, const QString &name, const std::function<void()> &draw,
                             std::optional<QRectF> rect) const
{
    if (!m_notes || !m_notes->parts) {
        draw();
        return;
    }
    // A group inside a group adds no part of its own. Its drawing, and `rect` if given, merely
    // widen the outer group's area.
    if (m_notes->grouping > 0) {
        draw();
        if (rect)
            note(QString(), *rect);
        return;
    }
    m_notes->grouping = 1;
    m_notes->groupRect = QRectF();
    draw();
    m_notes->grouping = 0;
    // An explicit `rect` replaces the area collected while drawing. If neither yields a non-empty
    // area, or there is no name, no part is added.
    const QRectF where = rect ? (m_painter.worldTransform() * m_toTarget * m_notes->toNotes).mapRect(*rect)
                              : m_notes->groupRect;
    if (!name.isEmpty() && !where.isEmpty())
        m_notes->parts->append({role, name, where});
}

// Ink for text in a faded group. Coloured text keeps its full ink; greyish text fades, but not
// below the palette's faintest alpha, nor above its own. If that floor were 0.5, then at opacity
// 0.7 an alpha of 1 would give 0.7, 0.6 would give 0.5 rather than 0.42, and 0.4 would stay 0.4.
QColor WidgetCanvas::textInk(const QColor &color) const
{
    constexpr int kGreyish = 24; // saturation (of 255) under which a tone counts as grey
    if (m_opacity >= 1 || color.hsvSaturation() > kGreyish)
        return color;
    const double faintest = m_environment.resolve(Palette::faintestDimmedText()).alphaF();
    const double alpha = color.alphaF();
    QColor ink = color;
    ink.setAlphaF(float(std::max(alpha * m_opacity, std::min(alpha, faintest))));
    return ink;
}

void WidgetCanvas::drawText(const QFont &font, const QColor &color, const QPointF &at, const QString &line,
                            const QString &spoken) const
{
    if (m_notes && m_notes->parts) {
        const QFontMetricsF metrics = this->metrics(font);
        // `spoken` carries the whole text when `line` has been elided, so the part's name is not
        // cut short. The rectangle still covers only what is drawn.
        note(spoken.isEmpty() ? line : spoken,
             QRectF(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(line),
                    metrics.ascent() + metrics.descent()));
    }
    const QColor ink = textInk(color);
    if (m_texts) {
        // The transform is stored complete, down to the target painter, because the layer's
        // painter is gone by the time the queue is painted.
        m_texts->append({m_painter.worldTransform() * m_toTarget, font, ink, at, line});
        return;
    }
    m_painter.save();
    m_painter.setFont(font);
    m_painter.setPen(ink);
    m_painter.drawText(at, line);
    m_painter.restore();
}

// Makes `points` come out as pixels of a 96 dpi layout: 20 becomes a point size of 15 at 96 dpi
// and 7.5 at 192 dpi, and both are 20 pixels.
QFont WidgetCanvas::font(double points, QFont::Weight weight, double tracking) const
{
    QFont result = Typeface::font(points, weight);
    // Typeface sizes assume 96 dots per inch; a device that reports another resolution would
    // otherwise scale the text but not the fixed layout around it.
    result.setPointSizeF(points * kPointsPerInch / m_dpi);
    if (tracking != 0)
        result = Typeface::tracked(result, tracking);
    return result;
}

QFontMetricsF WidgetCanvas::metrics(const QFont &font) const
{
    // Measured against the painter's device, so the widths match what that device will draw.
    return QFontMetricsF(font, m_painter.device());
}

void WidgetCanvas::withOpacity(double opacity, const QRectF &rect,
                               const std::function<void(const WidgetCanvas &)> &draw) const
{
    if (opacity >= 1) {
        draw(*this);
        return;
    }
    // The texts wait until the outermost faded layer is down, then go over it at their own ink.
    QList<LaidText> ownTexts;
    // A nested call passes on the outer queue and leaves `ownTexts` empty, so its loop at the end
    // does nothing and the outermost call paints all the texts.
    QList<LaidText> *texts = m_texts ? m_texts : &ownTexts;
    // Nested fades multiply for the text ink: 0.5 inside 0.7 gives 0.35. The marks reach the same
    // value by being faded once per level.
    const double faded = m_opacity * opacity;
    if (const QPaintEngine *engine = m_painter.paintEngine();
        engine && engine->type() != QPaintEngine::Raster) {
        // Devices that keep marks as marks (vector files, recorders) take the opacity directly;
        // the picture differs from the layer only where marks overlap.
        m_painter.save();
        m_painter.setOpacity(m_painter.opacity() * opacity);
        draw(WidgetCanvas(m_painter, m_environment, faded, texts, m_toTarget, m_notes));
        m_painter.restore();
    } else {
        const QPaintDevice *device = m_painter.device();
        const QTransform transform = m_painter.worldTransform();
        // Gives the layer as many pixels as the target will show: a pixel ratio of 2 under a 1.5
        // times transform makes 3, so an area of 100 by 50 gets 300 by 150 pixels. The lower bound
        // keeps the ratio above zero under a collapsed transform.
        const double scale = (device ? device->devicePixelRatioF() : 1.0) *
                             std::max(std::hypot(transform.m11(), transform.m12()), 1e-6);
        // Marks outside this area are lost with the layer's edge; the queued texts are not, as
        // they are painted on the outer painter.
        const QRect area = rect.toAlignedRect();
        QImage layer((QSizeF(area.size()) * scale).toSize().expandedTo(QSize(1, 1)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(scale);
        // The layer must report the target's resolution, since fonts are sized from it: 96 dpi
        // becomes 3780 dots per metre, which reads back as 96.
        const int dotsPerMeter = int(std::lround(m_dpi / 0.0254));
        layer.setDotsPerMeterX(dotsPerMeter);
        layer.setDotsPerMeterY(dotsPerMeter);
        layer.fill(Qt::transparent);
        {
            // The enclosing scope ends this painter before the finished layer is drawn as an
            // image.
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(m_painter.renderHints());
            layerPainter.translate(-QPointF(area.topLeft()));
            // The layer's coordinates are this painter's before its own transform.
            const QTransform toTarget =
                QTransform::fromTranslate(area.left(), area.top()) * transform * m_toTarget;
            draw(WidgetCanvas(layerPainter, m_environment, faded, texts, toTarget, m_notes));
        }
        m_painter.save();
        m_painter.setOpacity(m_painter.opacity() * opacity);
        m_painter.drawImage(QPointF(area.topLeft()), layer);
        m_painter.restore();
    }
    for (const LaidText &text : std::as_const(ownTexts)) {
        m_painter.save();
        // Replaces the transform instead of adding to it, because the stored one already includes
        // this painter's own.
        m_painter.setWorldTransform(text.transform);
        m_painter.setFont(text.font);
        m_painter.setPen(text.ink);
        m_painter.drawText(text.at, text.line);
        m_painter.restore();
    }
}

QFont WidgetText::font(const WidgetCanvas &canvas, double scale) const
{
    return canvas.font(points * scale, weight, tracking);
}

double WidgetText::naturalWidth(const WidgetCanvas &canvas) const
{
    return canvas.metrics(font(canvas)).horizontalAdvance(text);
}

double WidgetText::ascent(const WidgetCanvas &canvas) const
{
    return canvas.metrics(font(canvas)).ascent();
}

double WidgetText::lineHeight(const WidgetCanvas &canvas) const
{
    // Taken at full size even if the line is later shrunk to fit, so the layout does not depend on
    // the width.
    const QFontMetricsF metrics = canvas.metrics(font(canvas));
    return metrics.ascent() + metrics.descent();
}

double WidgetText::fittingScale(const WidgetCanvas &canvas, double width) const
{
    const double natural = naturalWidth(canvas);
    if (natural <= width || natural <= 0)
        return 1;
    double scale = std::max(minimumScale, width / natural);
    // Glyph advances do not scale exactly with the size; step down until it really fits.
    while (scale > minimumScale && canvas.metrics(font(canvas, scale)).horizontalAdvance(text) > width) {
        scale = std::max(minimumScale, scale - kScaleStep);
    }
    return scale;
}

void WidgetText::drawLine(const WidgetCanvas &canvas, const QRectF &box, Qt::Alignment alignment) const
{
    if (text.isEmpty())
        return;
    const double scale = fittingScale(canvas, box.width());
    const QFont shown = font(canvas, scale);
    const QFontMetricsF metrics = canvas.metrics(shown);
    QString line = text;
    if (metrics.horizontalAdvance(line) > box.width())
        line = metrics.elidedText(text, Qt::ElideRight, box.width());
    const double width = metrics.horizontalAdvance(line);
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - width / 2;
    // The baseline uses the full-size ascent, so a shrunken line sits on the same baseline as an
    // unshrunken one. Only the top and the horizontal extent of `box` matter; callers may pass a
    // height of 0.
    canvas.drawText(shown, color, QPointF(x, box.top() + ascent(canvas)), line, text);
}

namespace {

// The size factor at which `text` wraps into at most its line limit, and its lines at that size.
struct Wrapping {
    double scale = 1;
    QFont font;
    QStringList lines;
    bool cut = false;
};

// Breaks the text afresh at each size, from full size down in steps of 0.02, until the line limit
// is met. A limit of 0 or less accepts the first try. The size is clamped to `minimumScale`, where
// the loop ends whether or not the text fits.
Wrapping wrap(const WidgetText &text, const WidgetCanvas &canvas, double width)
{
    Wrapping result;
    for (double scale = 1;; scale = std::max(text.minimumScale, scale - kScaleStep)) {
        result.scale = scale;
        result.font = text.font(canvas, scale);
        QTextLayout layout(text.text, result.font, canvas.painter().device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const QList<QTextLine> lines = breakLines(layout, width);
        const bool fits = text.lineLimit <= 0 || lines.size() <= text.lineLimit;
        if (fits || scale <= text.minimumScale) {
            result.lines.clear();
            const qsizetype shown = fits ? lines.size() : text.lineLimit;
            for (qsizetype i = 0; i < shown; ++i) {
                const bool last = i == shown - 1;
                const qsizetype start = lines[i].textStart();
                // The last line shown takes all the remaining text. When lines had to be dropped
                // it is therefore too long for the width, which is what makes `drawWrapped` end it
                // with an ellipsis.
                const qsizetype length = last ? text.text.size() - start : lines[i].textLength();
                result.lines.append(text.text.mid(start, length).trimmed());
            }
            result.cut = !fits;
            return result;
        }
    }
}

} // namespace

// Matches `drawWrapped` only for the same width, since both wrap anew. Leading counts between
// lines but not after the last: two lines with a spacing of 15 and a leading of 1 take 29.
double WidgetText::wrappedHeight(const WidgetCanvas &canvas, double width) const
{
    if (text.isEmpty())
        return 0;
    const Wrapping wrapping = wrap(*this, canvas, width);
    const QFontMetricsF metrics = canvas.metrics(wrapping.font);
    return wrapping.lines.size() * metrics.lineSpacing() - metrics.leading();
}

void WidgetText::drawWrapped(const WidgetCanvas &canvas, const QRectF &box) const
{
    if (text.isEmpty())
        return;
    const Wrapping wrapping = wrap(*this, canvas, box.width());
    const QFontMetricsF metrics = canvas.metrics(wrapping.font);
    // Read as one text, however many lines it takes.
    canvas.asOnePart(QAccessible::StaticText, text, [&] {
        double baseline = box.top() + metrics.ascent();
        for (qsizetype i = 0; i < wrapping.lines.size(); ++i) {
            QString line = wrapping.lines[i];
            if (metrics.horizontalAdvance(line) > box.width())
                line = metrics.elidedText(line, Qt::ElideRight, box.width());
            canvas.drawText(wrapping.font, color, QPointF(box.left(), baseline), line);
            baseline += metrics.lineSpacing();
        }
    });
}

// Returns one height per item, in order. Items start at their own height and only grow, so in too
// little space the sum exceeds `available`. Example: 100 available, spacing 4, a fixed 20, a
// spacer of 2 and an item flexible from 0 to 62. After two gaps and the minimums 70 is left; the
// flexible item takes 62 and the spacer the other 8, giving 20, 10 and 62.
QList<double> stackHeights(const QList<StackItem> &items, double spacing, double available)
{
    QList<double> heights;
    double left = available - spacing * std::max<qsizetype>(0, items.size() - 1);
    QList<qsizetype> open;
    for (qsizetype i = 0; i < items.size(); ++i) {
        heights.append(items[i].height);
        left -= items[i].height;
        if (items[i].flexible)
            open.append(i);
    }
    // Offer each flexible item an equal share of the rest, the one with the lowest limit first, so
    // what a capped item cannot take goes to the others.
    std::stable_sort(open.begin(), open.end(), [&](qsizetype a, qsizetype b) {
        if (items[a].isSpacer != items[b].isSpacer)
            return items[b].isSpacer;
        // Sorted by room to grow, not by the limit itself, as an item with a high minimum may have
        // little left to take.
        return items[a].maximum - items[a].height < items[b].maximum - items[b].height;
    });
    const auto served =
        std::find_if(open.begin(), open.end(), [&](qsizetype i) { return items[i].isSpacer; });
    // The others first, sharing among themselves only; then the spacers share the rest.
    const auto share = [&](QList<qsizetype>::iterator begin, QList<qsizetype>::iterator end) {
        for (auto it = begin; it != end && left > 0; ++it) {
            const StackItem &item = items[*it];
            // The divisor is the number of items still to be served, so it shrinks as the rest
            // does. With 90 left for rooms of 10, 50 and 50, the first takes 10 and the others 40
            // each.
            const double grow = std::min(left / double(end - it), std::max(0.0, item.maximum - item.height));
            heights[*it] += grow;
            left -= grow;
        }
    };
    share(open.begin(), served);
    share(served, open.end());
    return heights;
}

StackItem StackItem::spacer(double minimum)
{
    return {minimum, true, std::numeric_limits<double>::infinity(), true};
}

} // namespace tolvane
