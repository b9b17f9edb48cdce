/*
 * Finds the screen by falling through three sources: the active X11 window, the pointer, the
 * primary screen. A failure at any step of the X11 query only moves on to the next source.
 */
#include "GlimDesktop/Screens/ActiveScreen.hpp"

#include "GlimDesktop/Floating/X11Root.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <optional>

namespace glim::desktop {
namespace {

// The centre of the active window in root coordinates, in device pixels.
std::optional<QPoint> activeWindowCentre() {
    xcb_connection_t* connection = x11::connection();
    if (connection == nullptr) return std::nullopt;
    const xcb_window_t window = x11::activeWindow(connection);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    // The window can vanish between the two calls, in which case the reply is null. Replies are
    // allocated by xcb and must be freed here.
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr) return std::nullopt;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    // A window's own position is relative to its parent, often a window manager's frame, so its
    // origin is translated to the root.
    auto* translated = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, x11::rootOf(connection), 0, 0), nullptr);
    if (translated == nullptr) return std::nullopt;
    // An origin of (1920, 0) and a size of 1280 by 720 give (2560, 360).
    const QPoint centre(translated->dst_x + width / 2, translated->dst_y + height / 2);
    std::free(translated);
    return centre;
}

QScreen* screenHolding(QPoint point) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(point)) return screen;
    }
    return nullptr;
}

}  // namespace

QScreen* activeScreen() {
    if (const auto centre = activeWindowCentre()) {
        // Qt's geometry is in logical pixels: at a ratio of 2, (2560, 360) is looked up as (1280,
        // 180).
        if (QScreen* screen = screenHolding(*centre / qGuiApp->devicePixelRatio())) return screen;
    }
    if (QScreen* screen = screenHolding(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace glim::desktop
