#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

// What the X server, rather than Qt, says of the test's windows; for tests under XvfbSession.
namespace glim::testing::x11 {

inline xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

inline xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t value = XCB_ATOM_NONE;
    if (reply != nullptr) value = reply->atom;
    std::free(reply);
    return value;
}

// Where the server has the window, whatever Qt last heard.
inline QPoint onScreen(const QWidget& widget) {
    auto* reply = xcb_translate_coordinates_reply(
        connection(),
        xcb_translate_coordinates(connection(), static_cast<xcb_window_t>(widget.winId()), root(), 0, 0),
        nullptr);
    QPoint point;
    if (reply != nullptr) point = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    return point;
}

// Where the server has the window's frame: the window less the extents its window manager
// announced, which Qt's frameGeometry() misses when they arrive after the window maps.
inline QPoint frameOnScreen(const QWidget& widget) {
    auto* reply =
        xcb_get_property_reply(connection(),
                               xcb_get_property(connection(), 0, static_cast<xcb_window_t>(widget.winId()),
                                                atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    std::array<std::uint32_t, 4> extents{};  // left, right, top, bottom
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == sizeof(extents))
        std::memcpy(extents.data(), xcb_get_property_value(reply), sizeof(extents));
    std::free(reply);
    return onScreen(widget) - QPoint(static_cast<int>(extents[0]), static_cast<int>(extents[2]));
}

// The values of a property of 32-bit items the window holds; none when it has none.
inline std::vector<std::uint32_t> cardinals(const QWidget& widget, const char* property, xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(connection(),
                               xcb_get_property(connection(), 0, static_cast<xcb_window_t>(widget.winId()),
                                                atom(property), type, 0, 64),
                               nullptr);
    std::vector<std::uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// Whether the window asks its window manager for a maximise button: the decorations of its Motif
// hints (flags, functions, decorations, …), where 0x1 means all but those listed and 0x40 is the
// maximise button; a window that states none gets the window manager's default, which has one.
inline bool asksForMaximiseButton(const QWidget& widget) {
    const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
    const std::vector<std::uint32_t> values = cardinals(widget, "_MOTIF_WM_HINTS", hints);
    if (values.size() < 3 || (values[0] & 0x2) == 0) return true;
    const bool all = (values[2] & 0x1) != 0;
    return all != ((values[2] & 0x40) != 0);
}

}  // namespace glim::testing::x11
