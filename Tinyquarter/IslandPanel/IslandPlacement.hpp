#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <optional>

namespace glim::app {

// The island's resting frame on a screen, y-up (ScreenSpace).
struct IslandPlacement {
    // What placement reads of a screen. Linux screens have no camera housing: a top inset of 0
    // and no areas beside one.
    struct ScreenFacts {
        sg::Rect frame;
        // The screen minus panels and docks.
        sg::Rect visible;
        double topInset = 0;
        std::optional<sg::Rect> topLeftArea{};
        std::optional<sg::Rect> topRightArea{};
    };

    static constexpr double compactHeight = 44;
    static constexpr double expandedWidth = 354;
    static constexpr double expandedHeight = 80;

    // Fully revealed and not expanded.
    sg::Rect compact;
    // Hangs from a camera housing.
    bool attached = false;

    static IslandPlacement forScreen(const ScreenFacts& screen);

    bool operator==(const IslandPlacement&) const = default;
};

// The panel's frame for an expansion (0 to 1) and a reveal (0 to 0.48 s): growing out of the
// compact rectangle's top edge with a small overshoot, never empty.
sg::Rect islandShapeFrame(double expansion, double revealElapsed, const IslandPlacement& placement);

}  // namespace glim::app
