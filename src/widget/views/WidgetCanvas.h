#pragma once

#include "model/LocalTime.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tolvane {

// What the widget's views read from their surroundings: the colour scheme (dark takes the dark
// values, every other scheme the light ones), and the calendar's time zone and language for clock
// times and day names.
struct WidgetEnvironment {
    ColorScheme colorScheme = ColorScheme::dark;
    QTimeZone timeZone = systemTimeZone();
    QLocale locale;

    bool isDark() const { return colorScheme == ColorScheme::dark; }
    QColor pick(const QColor &dark, const QColor &light) const { return isDark() ? dark : light; }
    QColor resolve(const AdaptiveColor &color) const { return color.resolved(colorScheme); }
};

// A painter and the environment, with the widget's type: lengths are points (device-independent
// pixels) whatever the resolution the painter's device reports, so the fixed layouts hold on every
// screen.
class WidgetCanvas {
public:
    WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment);
    // A canvas that also notes what it draws for screen readers into `parts`: every text as a label
    // where it is drawn (in the painter's coordinates as they are now), unless `asOnePart` groups it.
    WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment, QList<AccessiblePart> *parts);

    QPainter &painter() const { return m_painter; }
    const WidgetEnvironment &environment() const { return m_environment; }

    // The drawn surfaces' typeface at `points`, with `tracking` points after every character.
    QFont font(double points, QFont::Weight weight, double tracking = 0) const;
    QFontMetricsF metrics(const QFont &font) const;

    // Runs `draw` on a canvas over a layer covering `rect` and lays the layer down at `opacity`, so
    // overlapping marks fade as one picture instead of showing through each other.
    void withOpacity(double opacity, const QRectF &rect,
                     const std::function<void(const WidgetCanvas &)> &draw) const;

    // Draws one line of text with its baseline's left end at `at`. In a faded layer the text
    // fades with the rest, but never below the faintest tone a dimmed text still reads in on the
    // screen (`Palette::faintestDimmedText`), and a coloured text keeps its tone (the marks around it fade):
    // it is laid over the layer once the layer is down. `spoken` is what a screen reader reads for it: the
    // whole text of a line shown cut short.
    void drawText(const QFont &font, const QColor &color, const QPointF &at, const QString &line,
                  const QString &spoken = {}) const;

    // Runs `draw` and notes what it draws as one part for screen readers: `name` with `role`, across
    // `rect` (a picture) or where its texts went (a text drawn in pieces). Nested parts go into the
    // outer one.
    void asOnePart(QAccessible::Role role, const QString &name, const std::function<void()> &draw,
                   std::optional<QRectF> rect = std::nullopt) const;

private:
    // What a canvas notes for screen readers, shared with the canvases of its faded layers.
    struct PartNotes {
        QList<AccessiblePart> *parts = nullptr;
        QTransform toNotes; // from the device to the coordinates the parts are noted in
        int grouping = 0;   // inside `asOnePart`: texts widen the group's rectangle
        QRectF groupRect;
    };
    void note(const QString &name, const QRectF &rect) const;

    struct LaidText {
        QTransform transform;
        QFont font;
        QColor ink;
        QPointF at;
        QString line;
    };
    WidgetCanvas(QPainter &painter, const WidgetEnvironment &environment, double opacity,
                 QList<LaidText> *texts, const QTransform &toTarget, PartNotes *notes);
    QColor textInk(const QColor &color) const;

    QPainter &m_painter;
    const WidgetEnvironment &m_environment;
    double m_dpi;
    double m_opacity = 1; // at which what this canvas draws is laid down
    // In a faded layer: where its texts wait, and what takes this painter's transforms to the
    // painter that draws them.
    QList<LaidText> *m_texts = nullptr;
    QTransform m_toTarget;
    std::shared_ptr<PartNotes> m_ownNotes;
    PartNotes *m_notes = nullptr;
};

// One text of a widget view: its type, colour and how it gives way when the width runs short. A
// text first shrinks, down to `minimumScale` of its size, and only then is cut.
struct WidgetText {
    QString text;
    double points = 11;
    QFont::Weight weight = QFont::Normal;
    QColor color;
    double tracking = 0;
    double minimumScale = 1;
    int lineLimit = 1; // 0: as many lines as it needs

    QFont font(const WidgetCanvas &canvas, double scale = 1) const;
    // One line at full size.
    double naturalWidth(const WidgetCanvas &canvas) const;
    double ascent(const WidgetCanvas &canvas) const;
    double lineHeight(const WidgetCanvas &canvas) const;

    // The size factor at which one line fits `width`: 1 when it fits, never below minimumScale.
    double fittingScale(const WidgetCanvas &canvas, double width) const;

    // Draws one line with its baseline `ascent` below `box.top()`, aligned left, right or centred
    // in the box, shrunk and then cut to the box's width.
    void drawLine(const WidgetCanvas &canvas, const QRectF &box,
                  Qt::Alignment alignment = Qt::AlignLeft) const;

    // Wrapped within `width` up to the line limit: the height it takes and the drawing. A text
    // that would need more lines shrinks toward minimumScale first; at that size its last line is
    // cut.
    double wrappedHeight(const WidgetCanvas &canvas, double width) const;
    void drawWrapped(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Heights for the items of a vertical stack: fixed items keep theirs, flexible ones share what is
// left (each between its minimum and maximum) in equal parts, the least flexible served first.
// Spacers only push things apart, so they take what the other flexible items leave.
struct StackItem {
    double height = 0; // fixed height, or the minimum of a flexible item
    bool flexible = false;
    double maximum = 0; // flexible items only; infinity for no limit
    bool isSpacer = false;

    static StackItem fixed(double height) { return {height}; }
    static StackItem flexibleUpTo(double minimum, double maximum) { return {minimum, true, maximum}; }
    static StackItem spacer(double minimum);
};
QList<double> stackHeights(const QList<StackItem> &items, double spacing, double available);

} // namespace tolvane
