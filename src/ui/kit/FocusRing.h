#pragma once

class QWidget;

namespace tolvane::FocusRing {

// Whether a drawn control shows its focus ring: it has keyboard focus and its window has been
// navigated with the keyboard since the last click (a window that opens with focus on a control
// does not ring it until the user tabs).
bool shown(const QWidget *control);

// Draws a ring around `control` while it has keyboard focus, for controls whose style marks focus
// too faintly to find (a slider looks the same focused or not). The ring is a sibling laid over the
// control's edge, in the accent (highlight) of the control's window.
void addOverlay(QWidget *control);

} // namespace tolvane::FocusRing
