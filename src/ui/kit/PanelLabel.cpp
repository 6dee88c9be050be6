#include "ui/kit/PanelLabel.h"

#include "ui/kit/Typeface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace tolvane {

namespace {

const QString kUnknownGlyph = QStringLiteral("\u25E6");
const QStringList kGlyphs = {QStringLiteral("\u25CF"), QStringLiteral("\u25B2"), QStringLiteral("\u203C"),
                             kUnknownGlyph};

// A squeeze beyond this makes digits run together.
constexpr double kMostSqueeze = 0.85;
// The host's gap between an item's icon and its label, as a share of the icon size.
constexpr double kHostGap = 0.25;
// The host's label text against its icon size (a 22-pixel row carries 14-pixel text).
constexpr double kHostTextShare = 0.62;

QFont iconFont(int pixelSize)
{
    QFont font(QString::fromLatin1(Typeface::family));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(pixelSize);
    return font;
}

// The exact ink of `text` at `pixelSize`, from its outlines (font metrics round and pad).
QRectF textInk(const QString &text, int pixelSize)
{
    QPainterPath outline;
    outline.addText(0, 0, iconFont(pixelSize), text);
    return outline.boundingRect();
}

// The largest text of `text` whose ink fits `box`, squeezed at most to kMostSqueeze; none when
// even the smallest does not.
std::optional<PanelIconLine> fitLine(const QString &text, const QRectF &box)
{
    for (int pixels = int(std::floor(box.height() * 1.6)); pixels >= 4; --pixels) {
        const QRectF ink = textInk(text, pixels);
        if (ink.height() > box.height() || ink.width() * kMostSqueeze > box.width())
            continue;
        PanelIconLine line{text, box, false, pixels, ink.height(), std::min(1.0, box.width() / ink.width())};
        return line;
    }
    return std::nullopt;
}

PanelIconLine glyphLine(const QString &glyph, const QRectF &box)
{
    return {glyph, box, true, 0, box.height(), 1};
}

// "25m" -> "25"; drive times with hours keep their units (they split into two lines instead).
QString compactDriveTime(const QString &driveTime)
{
    if (!driveTime.contains(u'h') && driveTime.endsWith(u'm') && driveTime.size() > 1 &&
        driveTime.at(driveTime.size() - 2).isDigit())
        return driveTime.chopped(1);
    return driveTime;
}

bool reaches(const QList<PanelIconLine> &lines, double minimum)
{
    for (const PanelIconLine &line : lines) {
        if (!line.isGlyph && line.inkHeight + 0.01 < minimum)
            return false;
    }
    return true;
}

void drawLine(QPainter &painter, const PanelIconLine &line)
{
    if (line.isGlyph) {
        painter.fillPath(panelGlyphPath(line.text, line.box), painter.pen().color());
        return;
    }
    // Drawn from the outlines that were measured, centred on the ink (digits and glyphs have no
    // descenders). The baseline sits on a whole device pixel, so the digits' feet are crisp and no
    // row of their height goes faint.
    QPainterPath outline;
    outline.addText(0, 0, iconFont(line.pixelSize), line.text);
    const QRectF ink = outline.boundingRect();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double baseline = std::round((line.box.center().y() - ink.center().y()) * ratio) / ratio;
    QTransform place;
    place.translate(line.box.center().x(), baseline);
    place.scale(line.horizontalScale, 1);
    place.translate(-ink.center().x(), 0);
    painter.fillPath(place.map(outline), painter.pen().color());
}

QImage blankImage(const QSize &size, const PanelLabelStyle &style)
{
    const QSize pixels(qMax(1, qRound(size.width() * style.devicePixelRatio)),
                       qMax(1, qRound(size.height() * style.devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(style.devicePixelRatio);
    image.fill(style.background);
    return image;
}

void drawIcon(QPainter &painter, const QString &label, int size, const QColor &ink)
{
    painter.setPen(ink);
    for (const PanelIconLine &line : panelIconLayout(label, size))
        drawLine(painter, line);
}

} // namespace

QString panelGlyph(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (kGlyphs.contains(trimmed))
        return trimmed;
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    if (blank > 0 && kGlyphs.contains(trimmed.mid(blank + 1)))
        return trimmed.mid(blank + 1);
    return kUnknownGlyph;
}

namespace {

// The label without its mood glyph: what a host that shows the glyph as the icon writes beside it.
QString hostTextOf(const QString &label)
{
    if (kGlyphs.contains(label))
        return QString();
    const qsizetype blank = label.lastIndexOf(u' ');
    if (blank > 0 && kGlyphs.contains(label.mid(blank + 1)))
        return label.left(blank);
    return label;
}

} // namespace

QPainterPath panelGlyphPath(const QString &glyph, const QRectF &box)
{
    QPainterPath outline;
    outline.addText(0, 0, iconFont(100), glyph);
    const QRectF bounds = outline.boundingRect();
    if (bounds.isEmpty())
        return {};
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform transform;
    transform.translate(box.center().x(), box.center().y());
    transform.scale(scale, scale);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    return transform.map(outline);
}

QByteArray panelGlyphSymbolicSvg(const QString &glyph)
{
    const QPainterPath path = panelGlyphPath(glyph, QRectF(1, 1, 14, 14));
    QByteArray data;
    const auto number = [](double value) { return QByteArray::number(value, 'f', 3); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            data += 'M' + number(element.x) + ',' + number(element.y) + ' ';
            break;
        case QPainterPath::LineToElement:
            data += 'L' + number(element.x) + ',' + number(element.y) + ' ';
            break;
        case QPainterPath::CurveToElement:
            data += 'C' + number(element.x) + ',' + number(element.y);
            break;
        case QPainterPath::CurveToDataElement:
            data += ' ' + number(element.x) + ',' + number(element.y);
            if (i + 1 >= path.elementCount() || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement)
                data += ' ';
            break;
        }
    }
    const QByteArray rule = path.fillRule() == Qt::OddEvenFill ? "evenodd" : "nonzero";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
           "<path fill=\"#bebebe\" fill-rule=\"" +
           rule + "\" d=\"" + data.trimmed() + "\"/></svg>\n";
}

double panelIconMinimumInk(int size)
{
    return 9.0 * size / 22.0;
}

QList<PanelIconLine> panelIconLayout(const QString &label, int size)
{
    const QRectF square(0, 0, size, size);
    const QString trimmed = label.trimmed();
    if (kGlyphs.contains(trimmed))
        return {glyphLine(trimmed, square.adjusted(size * 0.12, size * 0.12, -size * 0.12, -size * 0.12))};

    const qsizetype blank = trimmed.lastIndexOf(u' ');
    const QString driveTime = blank > 0 ? trimmed.left(blank) : trimmed;
    const QString glyph = blank > 0 ? trimmed.mid(blank + 1) : QString();
    const double minimum = panelIconMinimumInk(size);
    const double edge = size * 0.03;
    const QRectF whole = square.adjusted(edge, size * 0.06, -edge, -size * 0.06);

    QList<QList<PanelIconLine>> candidates;
    if (!glyph.isEmpty()) {
        const double split = size * 0.6;
        const QRectF top = QRectF(0, 0, size, split).adjusted(edge, size * 0.05, -edge, -size * 0.02);
        const QRectF bottom = QRectF(0, split, size, size - split).adjusted(0, size * 0.04, 0, -size * 0.06);
        for (const QString &text : {driveTime, compactDriveTime(driveTime)}) {
            if (const auto line = fitLine(text, top))
                candidates.append({*line, glyphLine(glyph, bottom)});
        }
    }
    for (const QString &text : {driveTime, compactDriveTime(driveTime)}) {
        if (const auto line = fitLine(text, whole))
            candidates.append({*line});
    }
    const qsizetype hours = driveTime.indexOf(u'h');
    if (hours > 0 && hours + 1 < driveTime.size()) {
        const double middle = size / 2.0;
        const auto upper = fitLine(driveTime.left(hours + 1),
                                   QRectF(0, 0, size, middle).adjusted(edge, size * 0.03, -edge, -size * 0.02));
        const auto lower = fitLine(compactDriveTime(driveTime.mid(hours + 1)),
                                   QRectF(0, middle, size, middle).adjusted(edge, size * 0.02, -edge, -size * 0.03));
        if (upper && lower)
            candidates.append({*upper, *lower});
    }
    for (const QList<PanelIconLine> &candidate : candidates) {
        if (reaches(candidate, minimum))
            return candidate;
    }
    // Too small an icon for any form to reach the minimum: the largest text of them all.
    QList<PanelIconLine> best;
    double bestInk = -1;
    for (const QList<PanelIconLine> &candidate : candidates) {
        double smallest = size;
        for (const PanelIconLine &line : candidate) {
            if (!line.isGlyph)
                smallest = std::min(smallest, line.inkHeight);
        }
        if (smallest > bestInk) {
            bestInk = smallest;
            best = candidate;
        }
    }
    return best;
}

QImage renderPanelLabel(const QString &label, const PanelLabelStyle &style)
{
    const int size = qMax(1, style.iconSize);
    if (style.form == PanelLabelForm::icon) {
        QImage image = blankImage(QSize(size, size), style);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(painter, label, size, style.ink);
        return image;
    }

    QFont font = style.font.value_or(QGuiApplication::font());
    font.setPixelSize(qMax(1, qRound(size * kHostTextShare)));
    const QFontMetricsF metrics(font);
    // The glyph is the item's icon: the text beside it is the rest of the label, so the glyph
    // never shows twice.
    const QString text = hostTextOf(label.trimmed());
    const double gap = std::round(size * kHostGap);
    const int width = size + int(std::ceil(gap + metrics.horizontalAdvance(text)));
    QImage image = blankImage(QSize(width, size), style);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawIcon(painter, panelGlyph(label.trimmed()), size, style.ink);
    painter.setFont(font);
    painter.setPen(style.ink);
    // Hosts centre the label's line box on the row.
    const double baseline = (size - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(size + gap, baseline), text);
    return image;
}

} // namespace tolvane
