/*
 * Sizes and places the tab a tucked bar shrinks to. stripOrigin gives the spot along the edge,
 * then the coordinate across the edge is overwritten so that the tab overhangs it by 8 points.
 */
#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"

#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"

namespace glim::app {

sg::Size tuckedTabSize(FloatingPanelTuckEdge edge) {
    const bool side = edge == FloatingPanelTuckEdge::left || edge == FloatingPanelTuckEdge::right;
    return side ? sg::Size{50, 52} : sg::Size{58, 44};
}

sg::Rect tuckedTabFrame(FloatingPanelTuckEdge edge, FloatingStripPosition position,
                        const sg::Rect& visibleFrame) {
    const sg::Size size = tuckedTabSize(edge);
    sg::Point origin = stripOrigin(position, size, visibleFrame);
    switch (edge) {
        case FloatingPanelTuckEdge::left:
            origin.x = visibleFrame.minX() - 8;
            break;
        case FloatingPanelTuckEdge::right:
            // This offset belongs with the sizes in tuckedTabSize: 50 - 42 here and 44 - 36 at the
            // top both leave 8 outside, so change them together.
            origin.x = visibleFrame.maxX() - 42;
            break;
        case FloatingPanelTuckEdge::top:
            origin.y = visibleFrame.maxY() - 36;
            break;
        case FloatingPanelTuckEdge::bottom:
            origin.y = visibleFrame.minY() - 8;
            break;
    }
    return {origin, size};
}

}  // namespace glim::app
