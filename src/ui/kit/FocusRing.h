#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>

class QPainter;
class QRectF;
class QWidget;

namespace tolvane::FocusRing {

// How wide the kit's focus rings are drawn: wide enough to find at a glance.
inline constexpr double kWidth = 2;

// The colour of a settings control's focus ring drawn on `ground`: the program's green where it
// stands at 3:1 or more there (every ground of the forms), else the ink made for that fill (a
// selected row, a chosen segment), so the ring always stands out from what lies beside it.
QColor settingsColor(const QColor &ground, ColorScheme scheme);

// Draws a ring of the kit's width just inside `rect`.
void paint(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

// Rings a control whose face is a fill of its own (a push button, a segment, a combo box) while it
// shows its focus: on the face, just inside the outline drawn around it (whose shade is too close to
// the ring's to count as a change), in the ink made for `face`. `control` is the control's rectangle
// in the painter's coordinates.
void paintOnFace(QPainter &painter, const QRectF &control, const QColor &face, const QWidget *widget);

// Whether a drawn control shows its focus ring: it has keyboard focus and its window has been
// navigated with the keyboard since the last click (a window that opens with focus on a control
// does not ring it until the user tabs).
bool shown(const QWidget *control);

// Draws a ring around `control` while it has keyboard focus, for controls whose style marks focus
// too faintly to find (a slider looks the same focused or not). The ring is a sibling laid around the
// control's edge, in the settings ring colour on the control's window ground.
void addOverlay(QWidget *control);

} // namespace tolvane::FocusRing
