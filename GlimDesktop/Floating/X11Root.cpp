/*
 * Wraps the few blocking X11 queries that the floating windows share: the connection, atoms by
 * name, the root window and the active window.
 */
#include "GlimDesktop/Floating/X11Root.hpp"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace glim::desktop::x11 {

xcb_connection_t* connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE comes back only when the
    // request itself fails.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_window_t activeWindow(xcb_connection_t* connection) {
    const xcb_atom_t active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    // Reads at most one 32-bit unit from offset 0 and leaves the property in place.
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, rootOf(connection), active, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    // A root without the property still gets a reply, but with an empty value; the length check
    // keeps the read inside it and leaves XCB_WINDOW_NONE.
    if (reply != nullptr && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

}  // namespace glim::desktop::x11
