#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

namespace glim::app {

sg::Size tuckedTabSize(FloatingPanelTuckEdge edge);

// The tab a tucked bar becomes, y-up: placed along the edge as a bar at `position` would be,
// and reaching past the edge so that 42 points of its width (left, right) or 36 of its height
// (top, bottom) stay on screen.
sg::Rect tuckedTabFrame(FloatingPanelTuckEdge edge, FloatingStripPosition position,
                        const sg::Rect& visibleFrame);

}  // namespace glim::app
