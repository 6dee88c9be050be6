#pragma once

class QWidget;

namespace tolvane {

// Keeps a top-level window out of the desktop's task lists and pagers, or lets it back in: the
// window states "_NET_WM_STATE_SKIP_TASKBAR" and "_NET_WM_STATE_SKIP_PAGER", which Qt has no switch
// for. The choice holds for every later showing of the window (a window manager drops the states
// of a withdrawn window), and a window on screen changes at once. Does nothing away from X11.
void setSkipsTaskbar(QWidget *window, bool skips);
// What was last chosen for the window (false when nothing was).
bool skipsTaskbar(const QWidget *window);

} // namespace tolvane
