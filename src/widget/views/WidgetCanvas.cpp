#include "widget/views/WidgetCanvas.h"

#include "ui/kit/Typeface.h"

#include <QImage>
#include <QPaintDevice>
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
    return QFontMetricsF(font, m_painter.device());
}

void WidgetCanvas::withOpacity(double opacity, const QRectF &rect,
                               const std::function<void(const WidgetCanvas &)> &draw) const
{
    if (opacity >= 1) {
        draw(*this);
        return;
    }
    const QPaintDevice *device = m_painter.device();
    const QTransform transform = m_painter.worldTransform();
    const double scale = (device ? device->devicePixelRatioF() : 1.0) *
                         std::max(std::hypot(transform.m11(), transform.m12()), 1e-6);
    const QRect area = rect.toAlignedRect();
    QImage layer((QSizeF(area.size()) * scale).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    const int dotsPerMeter = int(std::lround(m_dpi / 0.0254));
    layer.setDotsPerMeterX(dotsPerMeter);
    layer.setDotsPerMeterY(dotsPerMeter);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(m_painter.renderHints());
        layerPainter.translate(-QPointF(area.topLeft()));
        draw(WidgetCanvas(layerPainter, m_environment));
    }
    m_painter.save();
    m_painter.setOpacity(m_painter.opacity() * opacity);
    m_painter.drawImage(QPointF(area.topLeft()), layer);
    m_painter.restore();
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
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setFont(shown);
    painter.setPen(color);
    painter.drawText(QPointF(x, box.top() + ascent(canvas)), line);
    painter.restore();
}

namespace {

// The size factor at which `text` wraps into at most its line limit, and its lines at that size.
struct Wrapping {
    double scale = 1;
    QFont font;
    QStringList lines;
    bool cut = false;
};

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
                const qsizetype length = last ? text.text.size() - start : lines[i].textLength();
                result.lines.append(text.text.mid(start, length).trimmed());
            }
            result.cut = !fits;
            return result;
        }
    }
}

} // namespace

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
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setFont(wrapping.font);
    painter.setPen(color);
    double baseline = box.top() + metrics.ascent();
    for (qsizetype i = 0; i < wrapping.lines.size(); ++i) {
        QString line = wrapping.lines[i];
        if (metrics.horizontalAdvance(line) > box.width())
            line = metrics.elidedText(line, Qt::ElideRight, box.width());
        painter.drawText(QPointF(box.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
    painter.restore();
}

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
        return items[a].maximum - items[a].height < items[b].maximum - items[b].height;
    });
    const auto served =
        std::find_if(open.begin(), open.end(), [&](qsizetype i) { return items[i].isSpacer; });
    // The others first, sharing among themselves only; then the spacers share the rest.
    const auto share = [&](QList<qsizetype>::iterator begin, QList<qsizetype>::iterator end) {
        for (auto it = begin; it != end && left > 0; ++it) {
            const StackItem &item = items[*it];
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
