#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"

namespace glim::app {

// The side of the bubble its tail leaves from, pointing at the guide.
enum class SpeechTail { left, right, above, below };

struct SpeechPlacement {
    SpeechTail tail = SpeechTail::below;
    sg::Rect frame;  // y-up, whole points
    // Along the tail's side: y above the bubble's bottom for left and right, x from its left
    // for above and below.
    double tip = 0;

    bool operator==(const SpeechPlacement&) const = default;
};

// Beside the guide where 380 points of room allow, else above it, or below a hanging guide.
SpeechTail speechTail(sg::Point feet, bool hanging, const sg::Rect& visibleFrame);
SpeechPlacement placeSpeech(sg::Point feet, double scale, bool hanging, sg::Size bubble,
                            const sg::Rect& visibleFrame);

}  // namespace glim::app
