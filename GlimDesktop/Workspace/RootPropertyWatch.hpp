#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <functional>

namespace glim::desktop {

// A property of the root window that the window manager rewrites, such as _NET_CURRENT_DESKTOP
// when the user switches workspaces or _NET_ACTIVE_WINDOW when another window becomes active.
// Off X11 it hears nothing. GUI thread only; stops listening when destroyed.
class RootPropertyWatch final : public QAbstractNativeEventFilter {
public:
    RootPropertyWatch(const char* property, std::function<void()> onChange);
    ~RootPropertyWatch() override;
    RootPropertyWatch(const RootPropertyWatch&) = delete;
    RootPropertyWatch& operator=(const RootPropertyWatch&) = delete;

    bool isListening() const { return root_ != XCB_WINDOW_NONE; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onChange_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

}  // namespace glim::desktop
