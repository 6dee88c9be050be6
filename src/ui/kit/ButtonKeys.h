#pragma once

class QObject;

namespace tolvane::ButtonKeys {

// Return (and the keypad's Enter) presses the button that has the keyboard focus, as on GTK
// desktops, in every window of the program; Qt alone presses only a dialog's default button and
// leaves Return to other buttons unanswered. Installed once on the application object (`owner`
// keeps the filter); a second call does nothing.
void installReturnPresses(QObject *owner);

} // namespace tolvane::ButtonKeys
