#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace glim::app {

// Where the floating bar sits: the top or bottom band of the visible frame, left, centre or right.
enum class FloatingStripPosition { topLeft, topCentre, topRight, bottomLeft, bottomCentre, bottomRight };

inline constexpr std::array allFloatingStripPositions{
    FloatingStripPosition::topLeft,      FloatingStripPosition::topCentre,
    FloatingStripPosition::topRight,     FloatingStripPosition::bottomLeft,
    FloatingStripPosition::bottomCentre, FloatingStripPosition::bottomRight};

enum class HorizontalThird { left, middle, right };

std::string_view rawValue(FloatingStripPosition position);
std::optional<FloatingStripPosition> floatingStripPosition(std::string_view raw);

// Both boundaries belong to the middle third.
HorizontalThird horizontalThird(double x, const sg::Rect& rect);
FloatingStripPosition positionFromThird(HorizontalThird third, bool top);
// The bar position for a drop with its centre at `point` near `edge` (y-up).
FloatingStripPosition positionForDrop(FloatingPanelTuckEdge edge, sg::Point point,
                                      const sg::Rect& visibleFrame);

// The origin of a bar of `size` at `position`, 12 points in from the visible frame's edges, y-up.
sg::Point stripOrigin(FloatingStripPosition position, sg::Size size, const sg::Rect& visibleFrame);

}  // namespace glim::app
