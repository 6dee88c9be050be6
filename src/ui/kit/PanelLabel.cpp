#include "ui/kit/PanelLabel.h"

#include "ui/kit/Typeface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <cmath>
#include <limits>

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

// Every size the label is tried or drawn at is its outline at one reference size, scaled: the
// outlines are unhinted, so they scale exactly, and text laid out at each size of its own would cost
// a font engine per size, each loading the typeface's layout tables again.
constexpr int kReferencePixels = 100;

QPainterPath referenceOutline(const QString &text)
{
    QPainterPath outline;
    outline.addText(0, 0, iconFont(kReferencePixels), text);
    return outline;
}

// The largest text of `text` whose ink fits `box`, squeezed at most to kMostSqueeze; none when
// even the smallest does not. Ink is exact, from the outlines (font metrics round and pad).
std::optional<PanelIconLine> fitLine(const QString &text, const QRectF &box)
{
    const QRectF reference = referenceOutline(text).boundingRect();
    for (int pixels = int(std::floor(box.height() * 1.6)); pixels >= 4; --pixels) {
        const double scale = double(pixels) / kReferencePixels;
        const QRectF ink(reference.topLeft() * scale, reference.size() * scale);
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

// The drive time without its minutes unit: "25m" -> "25", "1h25m" -> "1h25"; "2h" keeps its unit.
QString compactDriveTime(const QString &driveTime)
{
    if (driveTime.endsWith(u'm') && driveTime.size() > 1 && driveTime.at(driveTime.size() - 2).isDigit())
        return driveTime.chopped(1);
    return driveTime;
}

bool hasGlyphRow(PanelIconForm form)
{
    return form == PanelIconForm::driveTimeOverGlyph || form == PanelIconForm::compactOverGlyph;
}

bool dropsMinutesUnit(PanelIconForm form)
{
    return form == PanelIconForm::compactOverGlyph || form == PanelIconForm::compact ||
           form == PanelIconForm::compactHoursOverMinutes;
}

bool splitsHours(PanelIconForm form)
{
    return form == PanelIconForm::hoursOverMinutes || form == PanelIconForm::compactHoursOverMinutes;
}

// A drive time in `form`, or none where a line does not fit at all.
std::optional<QList<PanelIconLine>> layoutInForm(const QString &driveTime, const QString &glyph, int size,
                                                 PanelIconForm form)
{
    const QString text = dropsMinutesUnit(form) ? compactDriveTime(driveTime) : driveTime;
    const double edge = size * 0.03;
    if (hasGlyphRow(form)) {
        const double split = size * 0.6;
        const QRectF top = QRectF(0, 0, size, split).adjusted(edge, size * 0.05, -edge, -size * 0.02);
        const QRectF bottom = QRectF(0, split, size, size - split).adjusted(0, size * 0.04, 0, -size * 0.06);
        const auto line = fitLine(text, top);
        if (!line)
            return std::nullopt;
        return QList<PanelIconLine>{*line, glyphLine(glyph, bottom)};
    }
    const qsizetype hours = text.indexOf(u'h');
    if (splitsHours(form) && hours > 0 && hours + 1 < text.size()) {
        const double middle = size / 2.0;
        const auto upper =
            fitLine(text.left(hours + 1),
                    QRectF(0, 0, size, middle).adjusted(edge, size * 0.03, -edge, -size * 0.02));
        const auto lower =
            fitLine(text.mid(hours + 1),
                    QRectF(0, middle, size, middle).adjusted(edge, size * 0.02, -edge, -size * 0.03));
        if (!upper || !lower)
            return std::nullopt;
        return QList<PanelIconLine>{*upper, *lower};
    }
    const QRectF whole = QRectF(0, 0, size, size).adjusted(edge, size * 0.06, -edge, -size * 0.06);
    const auto line = fitLine(text, whole);
    if (!line)
        return std::nullopt;
    return QList<PanelIconLine>{*line};
}

// The smallest text of the lines; -1 for none.
double smallestInk(const std::optional<QList<PanelIconLine>> &lines)
{
    if (!lines)
        return -1;
    double smallest = std::numeric_limits<double>::max();
    for (const PanelIconLine &line : *lines) {
        if (!line.isGlyph)
            smallest = std::min(smallest, line.inkHeight);
    }
    return smallest;
}

// The drive times a form must hold, at their widest: every shape the compact duration format gives
// from 5 minutes to 10 hours 59 minutes, each digit the typeface's widest.
QStringList widestDriveTimes()
{
    QChar widest = u'0';
    double widestInk = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const double width = referenceOutline(QString(QChar(digit))).boundingRect().width();
        if (width > widestInk) {
            widestInk = width;
            widest = QChar(digit);
        }
    }
    const QString d(widest);
    return {d + u'm',
            d + d + u'm',
            d + u'h',
            QStringLiteral("10h"),
            d + u'h' + d + u'm',
            d + u'h' + d + d + u'm',
            QStringLiteral("10h") + d + u'm',
            QStringLiteral("10h") + d + d + u'm'};
}

PanelIconForm chooseForm(int size)
{
    // The first form, roomiest first, in which every drive time keeps the minimum ink; in an icon too
    // small for any, the form whose smallest text is largest. Decided by the icon's size alone, so a
    // label never gains or loses its unit or glyph as the drive time changes.
    constexpr PanelIconForm forms[] = {
        PanelIconForm::driveTimeOverGlyph, PanelIconForm::compactOverGlyph,
        PanelIconForm::driveTime,          PanelIconForm::compact,
        PanelIconForm::hoursOverMinutes,   PanelIconForm::compactHoursOverMinutes};
    const double minimum = panelIconMinimumInk(size);
    const QStringList driveTimes = widestDriveTimes();
    PanelIconForm best = PanelIconForm::compactHoursOverMinutes;
    double bestInk = -2;
    for (const PanelIconForm form : forms) {
        double smallest = std::numeric_limits<double>::max();
        for (const QString &driveTime : driveTimes)
            smallest = std::min(smallest, smallestInk(layoutInForm(driveTime, kUnknownGlyph, size, form)));
        if (smallest + 0.01 >= minimum)
            return form;
        if (smallest > bestInk) {
            bestInk = smallest;
            best = form;
        }
    }
    return best;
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
    const double scale = double(line.pixelSize) / kReferencePixels;
    const QPainterPath outline = QTransform::fromScale(scale, scale).map(referenceOutline(line.text));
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

QPainterPath panelGlyphPath(const QString &glyph, const QRectF &box)
{
    const QPainterPath outline = referenceOutline(glyph);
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

PanelIconForm panelIconForm(int size)
{
    static QMutex lock;
    static QHash<int, PanelIconForm> chosen;
    const QMutexLocker locked(&lock);
    if (const auto found = chosen.constFind(size); found != chosen.cend())
        return *found;
    const PanelIconForm form = chooseForm(size);
    chosen.insert(size, form);
    return form;
}

QList<PanelIconLine> panelIconLayout(const QString &label, int size)
{
    const QRectF square(0, 0, size, size);
    const QString trimmed = label.trimmed();
    const QRectF glyphSquare = square.adjusted(size * 0.12, size * 0.12, -size * 0.12, -size * 0.12);
    if (kGlyphs.contains(trimmed))
        return {glyphLine(trimmed, glyphSquare)};

    const QString driveTime = panelDriveTime(trimmed);
    // No drive time to show ("--"): the text alone.
    if (driveTime.isEmpty() || !driveTime.front().isDigit()) {
        const double edge = size * 0.03;
        if (const auto line = fitLine(driveTime, square.adjusted(edge, size * 0.06, -edge, -size * 0.06)))
            return {*line};
        return {};
    }
    if (const auto lines = layoutInForm(driveTime, panelGlyph(trimmed), size, panelIconForm(size)))
        return *lines;
    // An icon too small for any text.
    return {glyphLine(panelGlyph(trimmed), glyphSquare)};
}

QString panelDriveTime(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (kGlyphs.contains(trimmed))
        return {};
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    if (blank > 0 && kGlyphs.contains(trimmed.mid(blank + 1)))
        return trimmed.left(blank);
    return trimmed;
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
    // The glyph is the item's icon; beside it the drive time alone.
    const QString text = panelDriveTime(label);
    const double gap = text.isEmpty() ? 0 : std::round(size * kHostGap);
    const int width = size + int(std::ceil(gap + metrics.horizontalAdvance(text)));
    QImage image = blankImage(QSize(width, size), style);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawIcon(painter, panelGlyph(label), size, style.ink);
    painter.setFont(font);
    painter.setPen(style.ink);
    // Hosts centre the label's line box on the row.
    const double baseline = (size - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(size + gap, baseline), text);
    return image;
}

} // namespace tolvane
