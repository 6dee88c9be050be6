#pragma once

struct xcb_connection_t;

namespace tolvane {

// The xcb connection of the X display the program runs on; none on any other platform (offscreen,
// Wayland) or before the application object exists.
xcb_connection_t *x11Connection();

} // namespace tolvane
