#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Office/PointerEdge.hpp"

#include <optional>

namespace glim::app {

struct HoverCardPlacement {
    sg::Rect frame;
    PointerEdge pointerEdge = PointerEdge::bottom;

    bool operator==(const HoverCardPlacement&) const = default;
};

// Where the hover card stands, y-up: above what it describes (`described`), centred on it,
// 8 points inside the room's sides and never wider than the room allows. Where `screen` (the
// available area, in the same terms) has no room above and more below, it stands below instead,
// its pointer on top; either way it is then kept inside that area, its top edge first.
HoverCardPlacement hoverCardPlacement(const sg::Rect& described, sg::Size card, const sg::Rect& room,
                                      const std::optional<sg::Rect>& screen);

}  // namespace glim::app
