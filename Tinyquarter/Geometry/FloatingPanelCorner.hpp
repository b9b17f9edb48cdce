#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace glim::app {

// The corner of a screen's visible frame the office panel is anchored to. Stored by raw value.
enum class FloatingPanelCorner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array allFloatingPanelCorners{
    FloatingPanelCorner::topLeft, FloatingPanelCorner::topRight, FloatingPanelCorner::bottomLeft,
    FloatingPanelCorner::bottomRight};

std::string_view rawValue(FloatingPanelCorner corner);
// Exact, case-sensitive match; anything else is none and the caller keeps its default.
std::optional<FloatingPanelCorner> floatingPanelCorner(std::string_view raw);

// The corner of `rect` nearest `point` (y-up); a point on a middle line falls left or bottom.
FloatingPanelCorner nearestCorner(sg::Point point, const sg::Rect& rect);

}  // namespace glim::app
