#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <optional>

namespace glim::app {

// Where the "Automatic recovery" window goes, in y-up screen space: sized to the area, centred
// on the window that opened it and pushed inside the area, the lower-left edge winning when
// both edges cannot be met.
struct RecoveryWindowPlacement {
    sg::Size content;
    sg::Size minimum;
    sg::Point origin;  // of the frame, title bar included

    // `frameExtra` is what the window manager's frame adds to the content size.
    static RecoveryWindowPlacement compute(const std::optional<sg::Rect>& area, const sg::Rect& parent,
                                           sg::Size frameExtra);

    bool operator==(const RecoveryWindowPlacement&) const = default;
};

}  // namespace glim::app
