#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace tolvane::test {

// A text as a view drew it: what, where (in the widget's coordinates), in which ink and size.
struct DrawnText {
    QString text;
    QRectF box;
    QColor ink;        // the pen, with the painter's opacity folded into its alpha
    double pixelSize = 0;
    bool bold = false;
    bool enabled = true; // false when the control it belongs to is disabled
};

// Every text `widget` and its children draw (labels, buttons, texts painted by hand), found by
// drawing the widget once through a paint engine that notes each text item with its geometry.
// Texts clipped out of sight and texts of pictographs alone (which keep their font's colours) are
// left out.
QList<DrawnText> drawnTexts(QWidget *widget);

// One text measured against the pixels drawn around it.
struct TextContrast {
    DrawnText text;
    QColor ground;    // the commonest pixel colour in a ring of one point around the text's box
    double ratio = 0; // WCAG 2 contrast of the ink (laid over the ground) with the ground
    double required = 4.5;
    bool passes() const { return ratio + 1e-9 >= required; }
};

// Renders `widget` at `devicePixelRatio`, and measures every enabled drawn text against the pixels
// around it (pixels the widget leaves clear count as the window's background of its scheme). The
// required ratio is 4.5, or 3 for large text (24 px and up, or 19 px and up in bold).
QList<TextContrast> measureDrawnTexts(QWidget *widget, double devicePixelRatio = 2.0);

// The same texts measured as the screen shows them: the strongest contrast any pixel inside a
// text's box has against the ground around it, on a render at `devicePixelRatio`. Small text at
// one pixel per point never reaches its full ink in its thin stems; this is what the eye gets.
QList<TextContrast> measureDrawnPixels(QWidget *widget, double devicePixelRatio = 1.0);

// A focus indicator as drawn: what changes on a render of `window` when `control` takes the keyboard
// focus (by Tab, so the window shows it), measured on the pixels of renders at `devicePixelRatio`.
struct FocusIndicator {
    QColor ring;              // the commonest colour of the pixels that changed by 3:1 or more
    double change = 1;        // the ring's pixels against what they showed without the focus (median)
    double adjacent = 1;      // the ring against the colours next to it (the weakest of them)
    QList<QColor> neighbours; // those colours: what lies beside the ring, unchanged by the focus
    double thickness = 0; // pixels changed by 3:1 or more per pixel of the outline they surround, in points
    // Whether a reader sees it: all around the control (a point thick or more), at 3:1 against what
    // was there and against what is next to it.
    bool shows() const { return thickness >= 1 && change >= 3 && adjacent >= 3; }
};
// The window is shown and made active first. `outline` is where the indicator belongs in the
// window's coordinates (a list's current row); the control's own rectangle when empty.
FocusIndicator measureFocusIndicator(QWidget *window, QWidget *control, QRect outline = {},
                                     double devicePixelRatio = 2.0);
QString describe(const FocusIndicator &indicator);

// A mark (a symbol that says something: a check, a warning) as drawn in `window`: the strongest
// contrast any pixel of `mark`'s box has against the ground around the box.
double drawnMarkContrast(QWidget *window, QWidget *mark, double devicePixelRatio = 2.0);

// The texts under their required ratio, one line each ("text" 2.81 < 4.5 (ink #..., ground #...)).
QStringList contrastFailures(const QList<TextContrast> &measured);

} // namespace tolvane::test
