/*
 * Finds out whether a compositor is running by asking the X server who owns the selection named
 * after the program's screen number.
 */
#include "GlimDesktop/Floating/CompositingManager.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace glim::desktop {

namespace {

// The screen of the display name Qt connected to (":1.2" is screen 2); Qt opens the default.
int displayScreen() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    const std::string name = display;
    const auto colon = name.rfind(':');
    // The search starts at the last colon so that dots in a host name do not count: "my.host:1"
    // gives 0, "my.host:1.2" gives 2.
    const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos) return 0;
    return std::atoi(name.c_str() + dot + 1);
}

}  // namespace

bool compositingManagerRunning() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    const std::string name = "_NET_WM_CM_S" + std::to_string(displayScreen());
    // The 1 asks for the atom only if it exists already; when nobody has ever named it, the reply
    // holds no atom and no owner needs to be looked up.
    auto* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    auto* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    // Reached with a null reply too, which free accepts.
    std::free(owner);
    return owned;
}

}  // namespace glim::desktop
