#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

// What the X server, rather than Qt, says of the test's windows; for tests under XvfbSession.
namespace glim::testing::x11 {

inline xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

inline xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t value = XCB_ATOM_NONE;
    if (reply != nullptr) value = reply->atom;
    std::free(reply);
    return value;
}

// Where the server has the window, whatever Qt last heard.
inline QPoint onScreen(const QWidget& widget) {
    auto* reply = xcb_translate_coordinates_reply(
        connection(),
        xcb_translate_coordinates(connection(), static_cast<xcb_window_t>(widget.winId()), root(), 0, 0), nullptr);
    QPoint point;
    if (reply != nullptr) point = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    return point;
}

}  // namespace glim::testing::x11
