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

// The texts under their required ratio, one line each ("text" 2.81 < 4.5 (ink #..., ground #...)).
QStringList contrastFailures(const QList<TextContrast> &measured);

} // namespace tolvane::test
