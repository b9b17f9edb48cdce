/*
 * Calls back when one chosen property changes on the X11 root window. The constructor looks up the
 * property's atom, asks the server for property events on Qt's own connection and installs a
 * native event filter; the filter then picks the matching events out of Qt's stream. If a step
 * fails, root_ stays unset and the object is inert.
 */
#include "GlimDesktop/Workspace/RootPropertyWatch.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace glim::desktop {

namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 =
        qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

RootPropertyWatch::RootPropertyWatch(const char* property, std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    // The 0 has the server create an atom that does not exist yet, so a property nobody has set so
    // far can be watched.
    auto* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(property)), property), nullptr);
    if (atom == nullptr) return;
    property_ = atom->atom;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Property changes on the root reach only clients that asked for them; keep what Qt asked.
    auto* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    if (attributes == nullptr) return;
    // The request replaces this connection's whole mask, so the new bit is added to the one just
    // read; writing it alone would cut off Qt's own root events.
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    // Set only after the steps that can fail, as isListening() and the destructor go by it.
    root_ = root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

RootPropertyWatch::~RootPropertyWatch() {
    if (isListening() && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool RootPropertyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events another client sent, so it is masked off before the comparison.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    if (property->window == root_ && property->atom == property_ && onChange_) onChange_();
    // False lets Qt and other filters see the event too.
    return false;
}

}  // namespace glim::desktop
