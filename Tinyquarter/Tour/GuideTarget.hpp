#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Tour/GuidePose.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

namespace glim::app {

// Where the guide belongs at a step: its pose, its feet (y-up screen space) and its pixel scale.
struct GuideTarget {
    GuidePose pose = GuidePose::standing;
    sg::Point point;
    double scale = 3;

    bool operator==(const GuideTarget&) const = default;
};

// What the guide's place depends on.
struct GuideSituation {
    OfficeTourStep step = OfficeTourStep::move;
    // The window the guide belongs to: the tab at restore, the practice HUD's card, else the office.
    sg::Rect anchor;
    sg::Rect visibleFrame;
    FloatingPanelTuckEdge edge = FloatingPanelTuckEdge::right;
    bool dragging = false;
    bool demonstrating = false;
    // At goodbye: the x of the room's landing spot on the screen.
    double roomLandingX = 0;
};

GuideTarget guideTarget(const GuideSituation& situation);

// A hanging guide's feet are this far below the window edge its hands hold.
double hangingDrop(double scale);

}  // namespace glim::app
