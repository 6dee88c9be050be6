#pragma once

// The typeface of the drawn surfaces (popover, island, map window cards, widget). Forms and
// dialogs keep the desktop's own font. Header-only and QtGui-only so the widget program shares it.
//
// Sizes are given in points of the layout, which are device-independent pixels: a 12-point text
// is 12 pixels tall at a device pixel ratio of 1.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tolvane::Typeface {

inline constexpr const char *family = "Inter";

// Qt measures point sizes at 72 per inch against a logical 96 dots per inch.
inline constexpr double qtPointsPerLayoutPoint = 72.0 / 96.0;

inline QFont font(double points, QFont::Weight weight = QFont::Normal)
{
    QFont result{QString::fromLatin1(family)};
    result.setStyleHint(QFont::SansSerif);
    result.setPointSizeF(points * qtPointsPerLayoutPoint);
    result.setWeight(weight);
    result.setKerning(true);
    return result;
}

// Form texts (forms and dialogs keep the desktop's font) are sized against the desktop's body text,
// nominally 13 layout points: a desktop set to larger text grows every one of them, headers,
// footers and values alike, by the factor its own text is larger. A smaller desktop text shrinks
// none of them below its own size.
inline constexpr double nominalDesktopPoints = 13;

inline double desktopTextScale()
{
    const double desktop = QGuiApplication::font().pointSizeF();
    return std::max(1.0, desktop / (nominalDesktopPoints * qtPointsPerLayoutPoint));
}

// A length of a form that holds text (a dialog's width, a column for labels, padding), grown with
// the desktop's text as that text grows, so the form keeps its proportions and its words.
inline int desktopScaledLength(double nominal)
{
    return int(std::lround(nominal * desktopTextScale()));
}

// The size a font was made with, in layout points.
inline double points(const QFont &font)
{
    return font.pointSizeF() / qtPointsPerLayoutPoint;
}

// Extra space after every character, in layout points.
inline QFont tracked(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Inter has no switch for tabular figures that Qt 6.4 can set, so digits that must not jiggle as
// they change are placed in cells as wide as the widest digit, each centred in its cell.
inline double digitCellWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
    }
    return widest;
}

// Walks `text` as digits (one cell each) and runs of other characters (kept whole, so kerning
// and characters outside the basic plane survive), telling `place` each piece and its x offset.
template <typename Place> double layoutFixedDigits(const QString &text, const QFont &font, Place place)
{
    const QFontMetricsF metrics(font);
    const double cell = digitCellWidth(font);
    double x = 0;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart) {
            const QString run = text.mid(runStart, end - runStart);
            place(run, x);
            x += metrics.horizontalAdvance(run);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character >= u'0' && character <= u'9') {
            flushRun(i);
            const QString digit(character);
            place(digit, x + (cell - metrics.horizontalAdvance(digit)) / 2);
            x += cell;
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return x;
}

inline double fixedDigitsWidth(const QString &text, const QFont &font)
{
    return layoutFixedDigits(text, font, [](const QString &, double) {});
}

// Draws `text` from `baselineStart` (left end of the baseline) with fixed-width digits.
inline void drawFixedDigits(QPainter &painter, QPointF baselineStart, const QString &text, const QFont &font)
{
    painter.save();
    painter.setFont(font);
    layoutFixedDigits(text, font, [&](const QString &piece, double x) {
        painter.drawText(QPointF(baselineStart.x() + x, baselineStart.y()), piece);
    });
    painter.restore();
}

} // namespace tolvane::Typeface
