#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace tolvane::X11 {

// The program's X connection, or null away from X11 (Wayland, the offscreen platform).
xcb_connection_t *connection();
// The atom of `name` (XCB_ATOM_NONE when the server gives none).
xcb_atom_t atom(xcb_connection_t *connection, const char *name);
// A request about `window` to the window manager: a client message of `type` sent to the root
// window, as the window-manager hints have a program ask for changes to a window on screen.
void askWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                      const std::array<std::uint32_t, 5> &data);

} // namespace tolvane::X11
