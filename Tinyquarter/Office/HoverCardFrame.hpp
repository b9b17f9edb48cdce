#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

namespace glim::app {

// Where the hover card stands, y-up: above `anchor`, centred on it, 8 points inside the room
// and never wider than the room allows.
sg::Rect hoverCardFrame(sg::Point anchor, sg::Size card, const sg::Rect& room);

}  // namespace glim::app
