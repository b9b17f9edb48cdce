#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <functional>

namespace glim::desktop {

// The user switching workspaces: the window manager rewrites _NET_CURRENT_DESKTOP on the root
// window. Off X11 it hears nothing. GUI thread only; stops listening when destroyed.
class WorkspaceWatch final : public QAbstractNativeEventFilter {
public:
    explicit WorkspaceWatch(std::function<void()> onChange);
    ~WorkspaceWatch() override;
    WorkspaceWatch(const WorkspaceWatch&) = delete;
    WorkspaceWatch& operator=(const WorkspaceWatch&) = delete;

    bool isListening() const { return root_ != XCB_WINDOW_NONE; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onChange_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t currentDesktop_ = XCB_ATOM_NONE;
};

}  // namespace glim::desktop
