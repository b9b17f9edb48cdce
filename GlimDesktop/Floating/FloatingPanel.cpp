#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace glim::desktop {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_window_t activeWindow(xcb_connection_t* connection) {
    const xcb_atom_t active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, rootOf(connection), active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (reply != nullptr && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

}  // namespace

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

bool FloatingPanel::acceptsKey() const { return acceptsKey_; }

void FloatingPanel::setAcceptsKey(bool accepts) {
    if (accepts == acceptsKey_)
        return;
    acceptsKey_ = accepts;
    if (!accepts)
        giveFocusBack();
    // Through the QWindow: QWidget::setWindowFlags would hide the panel and remap it, handing
    // its placement back to the window manager.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    setAttribute(Qt::WA_ShowWithoutActivating, !accepts);
}

void FloatingPanel::makeKey() {
    QWindow* window = windowHandle();
    if (window == nullptr)
        return;
    if (xcb_connection_t* connection = x11Connection()) {
        const xcb_window_t active = activeWindow(connection);
        if (active != static_cast<xcb_window_t>(winId()))
            focusedBefore_ = active;
    }
    window->requestActivate();
}

void FloatingPanel::giveFocusBack() {
    const std::uint32_t previous = std::exchange(focusedBefore_, 0);
    xcb_connection_t* connection = x11Connection();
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
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

QRect FloatingPanel::placedGeometry() const {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || !testAttribute(Qt::WA_WState_Created))
        return geometry();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, static_cast<xcb_window_t>(winId()), root, 0, 0), nullptr);
    if (reply == nullptr)
        return geometry();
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
    if (connection == nullptr)
        return;
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

}  // namespace glim::desktop
