/*
 * Computes where the island rests on a screen and which rectangle its window takes while it
 * emerges and expands. forScreen picks an attached or detached compact rectangle, and
 * islandShapeFrame blends from a small seed to that rectangle and on to the expanded size, keeping
 * its centre line.
 */
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"

#include "Tinyquarter/IslandPanel/IslandEasing.hpp"

#include <algorithm>

namespace glim::app {

using island::clamp01;
using island::nearest;
using island::smoothstep;

IslandPlacement IslandPlacement::forScreen(const ScreenFacts& screen) {
    const double left = screen.topLeftArea ? screen.topLeftArea->maxX() : screen.frame.midX();
    const double right = screen.topRightArea ? screen.topRightArea->minX() : screen.frame.midX();
    const double top = screen.frame.maxY() - screen.topInset;
    const bool attached = screen.topInset > 0 && right - left >= 116 && top - screen.visible.maxY() <= 2;
    const double width = attached ? 116 : 94;
    // Attached, it is flush with the inset's lower edge; detached, it hangs 6 lower. A visible top
    // of 1052 under a screen top of 1080 gives 1046.
    const double compactTop = attached ? top : std::min(screen.visible.maxY(), top) - 6;
    return {
        .compact = {{screen.frame.midX() - width / 2, compactTop - compactHeight}, {width, compactHeight}},
        .attached = attached};
}

sg::Rect islandShapeFrame(double expansion, double revealElapsed, const IslandPlacement& placement) {
    const sg::Rect& compact = placement.compact;
    const double e = expansion;
    const double r = revealElapsed;
    const double g = smoothstep(clamp01(r / 0.12));
    // Peaks at 1.04 at 0.34 s, where a detached width is 1.04 * 94 - 0.04 * 8 = 97.44 before
    // rounding, and settles at 94 by 0.48 s.
    const double o =
        1.04 * smoothstep(clamp01((r - 0.12) / 0.22)) - 0.04 * smoothstep(clamp01((r - 0.34) / 0.14));
    const double w = o * compact.size.width + (1 - o) * g * (placement.attached ? 30 : 8);
    const double half = std::max(nearest((w + e * (IslandPlacement::expandedWidth - w)) * 0.5), 1.0);
    const double h0 = g * 8 * (1 - o) + o * compact.size.height;
    const double h = std::max(nearest(h0 + e * (IslandPlacement::expandedHeight - h0)), 1.0);
    const double drop = placement.attached ? 0 : nearest((1 - std::min(e + o, 1.0)) * 6);
    return {{compact.midX() - half, compact.maxY() + drop - h}, {2 * half, h}};
}

}  // namespace glim::app
