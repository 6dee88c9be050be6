#pragma once

class QWidget;

namespace tolvane {

// Value controls inside a scrolling form (sliders, steppers, pickers, combo boxes) take the mouse
// wheel only while they have keyboard focus; otherwise the wheel passes on to whatever scrolls
// around them, so scrolling a form past a control never changes a setting. The control also takes
// focus by click and Tab only (never by the wheel).
void takeWheelOnlyWhenFocused(QWidget *control);

} // namespace tolvane
