#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace glim::app {

// The screen edge the floating bar is tucked into, shown there as a small tab.
enum class FloatingPanelTuckEdge { left, right, top, bottom };

inline constexpr std::array allFloatingPanelTuckEdges{
    FloatingPanelTuckEdge::left, FloatingPanelTuckEdge::right, FloatingPanelTuckEdge::top,
    FloatingPanelTuckEdge::bottom};

std::string_view rawValue(FloatingPanelTuckEdge edge);
std::optional<FloatingPanelTuckEdge> floatingPanelTuckEdge(std::string_view raw);

// The edge whose line the panel's centre has reached or crossed, the one it went furthest
// past; ties go to left, right, bottom, top in that order. Both frames are y-up.
std::optional<FloatingPanelTuckEdge> crossedEdge(const sg::Rect& panelFrame, const sg::Rect& visibleFrame);

}  // namespace glim::app
