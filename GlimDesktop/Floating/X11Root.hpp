#pragma once

#include <xcb/xcb.h>

namespace glim::desktop::x11 {

// The program's X connection; none off X11.
xcb_connection_t* connection();
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
xcb_window_t rootOf(xcb_connection_t* connection);
// The root's _NET_ACTIVE_WINDOW; XCB_WINDOW_NONE when the window manager names none.
xcb_window_t activeWindow(xcb_connection_t* connection);

}  // namespace glim::desktop::x11
