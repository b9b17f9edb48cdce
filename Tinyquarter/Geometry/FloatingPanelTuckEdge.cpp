/*
 * Converts tuck edges to and from their raw strings, and compares how far a panel's centre lies
 * beyond each side of the visible frame.
 */
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"

#include "Tinyquarter/Geometry/RawValues.hpp"

#include <utility>

namespace glim::app {

std::string_view rawValue(FloatingPanelTuckEdge edge) {
    switch (edge) {
        case FloatingPanelTuckEdge::left:
            return "left";
        case FloatingPanelTuckEdge::right:
            return "right";
        case FloatingPanelTuckEdge::top:
            return "top";
        case FloatingPanelTuckEdge::bottom:
            return "bottom";
    }
    return "left";
}

std::optional<FloatingPanelTuckEdge> floatingPanelTuckEdge(std::string_view raw) {
    return fromRawValue(allFloatingPanelTuckEdges, raw);
}

std::optional<FloatingPanelTuckEdge> crossedEdge(const sg::Rect& panelFrame, const sg::Rect& visibleFrame) {
    const double cx = panelFrame.midX();
    const double cy = panelFrame.midY();
    // Each distance is positive outside its side, zero on the line and negative inside. With x
    // from 0 to 1000 and a centre at x = 1030, right gets 30 and left -1030.
    const std::array<std::pair<FloatingPanelTuckEdge, double>, 4> candidates{{
        {FloatingPanelTuckEdge::left, visibleFrame.minX() - cx},
        {FloatingPanelTuckEdge::right, cx - visibleFrame.maxX()},
        {FloatingPanelTuckEdge::bottom, visibleFrame.minY() - cy},
        {FloatingPanelTuckEdge::top, cy - visibleFrame.maxY()},
    }};
    // Stays empty while the centre is strictly inside all four sides.
    std::optional<std::pair<FloatingPanelTuckEdge, double>> best;
    // The strict > keeps the earlier candidate on a tie, so the array's order matters: a centre 20
    // past both right and top gives right.
    for (const auto& candidate : candidates)
        if (candidate.second >= 0 && (!best || candidate.second > best->second)) best = candidate;
    if (!best) return std::nullopt;
    return best->first;
}

}  // namespace glim::app
