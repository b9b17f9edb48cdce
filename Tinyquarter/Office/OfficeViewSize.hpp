#pragma once

#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"

#include <optional>
#include <string_view>

namespace glim::app {

// How much of the room the office shows: the layout's two crops at twice their size, or all of it.
enum class OfficeViewSize { compact, medium, full };

std::string_view rawValue(OfficeViewSize size);
std::optional<OfficeViewSize> officeViewSize(std::string_view raw);
OfficeViewSize nextViewSize(OfficeViewSize size);
// The bar's button title for the size it grows or shrinks to.
std::string_view viewSizeButtonTitle(OfficeViewSize size);

// The scene view is always this large; a smaller room shows its top left part.
inline constexpr double officeSceneSide = 576;
sg::Size roomSize(OfficeViewSize size, const scene::OfficeLayout& layout);

}  // namespace glim::app
