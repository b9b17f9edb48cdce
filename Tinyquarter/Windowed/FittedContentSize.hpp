#pragma once

#include "GlimSceneGraph/Geometry/Size.hpp"

#include <optional>

namespace glim::app {

// The office window's content at a whole scale of the room: the wanted scale is the nearest
// whole one to the proposed size (halves up), at least 1, and no larger than fits the screen's
// visible size, when one is known, unless not even 1 fits. The bar and the pane keep their size.
sg::Size fittedContentSize(sg::Size proposed, sg::Size room, double paneWidth, double barHeight,
                           std::optional<sg::Size> visible);

}  // namespace glim::app
