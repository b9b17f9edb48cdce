#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSceneGraph/Geometry/Colour.hpp"

#include <optional>
#include <string_view>

namespace glim::scene {

// The tag under the owner that says how requests are handled: none while available. The bars
// draw their own tell in the same colours, so the two read as one sign.
std::optional<std::string_view> ownerStatusTellText(OwnerStatus status);
sg::Colour ownerStatusTellColour(OwnerStatus status);

}  // namespace glim::scene
