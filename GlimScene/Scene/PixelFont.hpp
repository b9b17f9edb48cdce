#pragma once

#include "GlimSceneGraph/Geometry/Colour.hpp"
#include "GlimSceneGraph/Textures/Texture.hpp"

#include <optional>
#include <string_view>

namespace glim::scene {

// A 3 × 5 pixel font of the digits, "+" and the letters of BUSY, AWAY and OFF: the overflow
// tags and the owner's tell are readable at the room's own scale and need no installed font.
namespace pixelFont {

// Glyphs 4 font pixels apart, `scale` texture pixels per font pixel (at least 1); characters
// outside the table keep their place and draw nothing. A backing colour fills the whole texture
// first. Nearest-neighbour like every texture.
sg::Texture texture(std::string_view text, int scale, sg::Colour colour, std::optional<sg::Colour> backing);

}  // namespace pixelFont

}  // namespace glim::scene
