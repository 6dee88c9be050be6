#pragma once

class QWidget;

namespace tolvane::KeyboardReturn {

// When a sheet or a window of the program closes while it has the keyboard, the keyboard goes back
// to the window it was opened from. A window manager does that by itself for ordinary windows, but
// some (openbox) hand it to no window when the one left behind is a tool window, as the program's
// windows are while they stay out of the taskbar; so the window is asked for explicitly. The window
// a sheet came from is the one it belongs to; a window's is the one that had the keyboard as it
// opened. Installed once per program; every call after the first does nothing.
void install();

// The window `window` gives the keyboard back to as it closes, or null.
QWidget *opener(const QWidget *window);

} // namespace tolvane::KeyboardReturn
