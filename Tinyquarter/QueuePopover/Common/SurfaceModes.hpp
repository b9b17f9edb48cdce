#pragma once

namespace glim::app {

// Which host shows a queue surface: the status item's popover or the hot-key HUD.
enum class SurfacePresentation { popover, hud };

// `queue` lists every waiting request; `focusedApproval` is about one request only, and closes
// when that request has gone.
enum class SurfaceContent { queue, focusedApproval };

}  // namespace glim::app
