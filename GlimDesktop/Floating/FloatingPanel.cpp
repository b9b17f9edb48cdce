/*
 * Builds an undecorated window that stays on top and refuses the keyboard until setAcceptsKey
 * allows it, and speaks to the X server directly where Qt's own state is not enough. makeKey notes
 * in focusedBefore_ which window should get the focus back, and setAcceptsKey(false) uses that
 * note up through giveFocusBack. Each showing marks the panel for all workspaces before the base
 * class handles the event. Without an X connection those steps are skipped and the Qt calls
 * remain.
 */
#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include "GlimDesktop/Floating/X11Root.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace glim::desktop {

using x11::activeWindow;
using x11::internAtom;
using x11::rootOf;

namespace {

xcb_connection_t* x11Connection() {
    return x11::connection();
}

}  // namespace

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

bool FloatingPanel::acceptsKey() const {
    return acceptsKey_;
}

void FloatingPanel::setAcceptsKey(bool accepts) {
    // A repeated call with the same value must not hand the focus back or touch the window flags
    // again.
    if (accepts == acceptsKey_) return;
    acceptsKey_ = accepts;
    // Done before the flags change, since giveFocusBack acts only while the panel is still the
    // active window.
    if (!accepts) giveFocusBack();
    // Through the QWindow: QWidget::setWindowFlags would hide the panel and remap it, handing
    // its placement back to the window manager.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    setAttribute(Qt::WA_ShowWithoutActivating, !accepts);
}

void FloatingPanel::makeKey(const QWidget* returnTo) {
    QWindow* window = windowHandle();
    if (window == nullptr) return;
    const QWidget* host = returnTo != nullptr ? returnTo->window() : nullptr;
    // winId() would create a native window for a host that has none yet, so only a created one is
    // taken.
    if (host != nullptr && host != this && host->testAttribute(Qt::WA_WState_Created)) {
        focusedBefore_ = static_cast<std::uint32_t>(host->winId());
    } else if (xcb_connection_t* connection = x11Connection()) {
        const xcb_window_t active = activeWindow(connection);
        // When the panel is active already, the earlier note stays; otherwise a second makeKey
        // would record the panel as its own predecessor.
        if (active != static_cast<xcb_window_t>(winId())) focusedBefore_ = active;
    }
    window->requestActivate();
}

void FloatingPanel::giveFocusBack() {
    // Emptied before the checks, so a note is used at most once, even when a check below ends the
    // call.
    const std::uint32_t previous = std::exchange(focusedBefore_, 0);
    xcb_connection_t* connection = x11Connection();
    // If the user has moved on to another window, the panel is no longer active and the focus
    // stays where they put it.
    if (connection == nullptr || previous == XCB_WINDOW_NONE || !testAttribute(Qt::WA_WState_Created) ||
        activeWindow(connection) != static_cast<xcb_window_t>(winId()))
        return;
    // Asked of the window manager as a pager would: an application's own request may be
    // refused as focus stealing.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = previous;
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    // In the EWMH message 2 marks a pager as the source; 1 would mark an ordinary application.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Window managers listen on the root with the substructure masks, so the message goes there
    // and names the window to activate in its window field.
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues requests; without the flush this one could wait until something else is
    // sent.
    xcb_flush(connection);
}

QRect FloatingPanel::placedGeometry() const {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || !testAttribute(Qt::WA_WState_Created))
        return geometry();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Maps the panel's own corner (0, 0) to root coordinates and waits for the reply. Only the
    // position comes from the server; the size is Qt's.
    auto* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, static_cast<xcb_window_t>(winId()), root, 0, 0),
        nullptr);
    if (reply == nullptr) return geometry();
    const QRect placed(QPoint(reply->dst_x, reply->dst_y), size());
    std::free(reply);
    return placed;
}

void FloatingPanel::showEvent(QShowEvent* event) {
    placeOnEveryWorkspace();
    QWidget::showEvent(event);
}

void FloatingPanel::placeOnEveryWorkspace() {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE) return;
    // All bits set is the EWMH value for "on every desktop", not a desktop number.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

}  // namespace glim::desktop
