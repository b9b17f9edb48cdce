#pragma once

namespace glim::desktop {

// Whether a compositing manager runs on the program's X screen: it owns the selection
// _NET_WM_CM_S<screen>. Without one, translucent windows are drawn opaque; off X11, false.
bool compositingManagerRunning();

}  // namespace glim::desktop
