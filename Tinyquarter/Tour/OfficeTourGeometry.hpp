#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

#include <optional>

namespace glim::app {

// Where the tour's windows go, y-up like the visible frame they are given.

// The practice room's side: at most 432, never wider than the screen allows, and on a short
// screen never below 220.
double practiceOfficeSide(const sg::Rect& visibleFrame);
// The practice office: its room and 44-point bar, or the bar alone where the step hides the room;
// centred 75 points below the middle until it has a home.
sg::Rect practiceOfficeFrame(OfficeTourStep step, std::optional<FloatingStripPosition> home,
                             const sg::Rect& visibleFrame);
// The tucked practice office's tab; on the side edges it keeps clear of the screen's lowest
// 172 points, where the guide would hang under it off screen.
sg::Rect practiceTabFrame(FloatingPanelTuckEdge edge, std::optional<FloatingStripPosition> home,
                          const sg::Rect& visibleFrame);
// The edge a drag of the office reaches: the crossed one, else the one the pointer is within
// 14 points of (ties to top, bottom, left, right).
std::optional<FloatingPanelTuckEdge> practiceTuckEdge(const sg::Rect& frame, sg::Point mouse,
                                                      const sg::Rect& visibleFrame);
// Where a nudge pushes the office, per unit of the nudge's curve.
sg::Point nudgeOffset(std::optional<FloatingStripPosition> home);
// Two 1.2-second wiggles out, hold, back past the start and settle; 0 outside (0, 2.4).
double nudgeCurve(double elapsed);
// The "Release to tuck" label near the pointer, kept inside the visible frame and off the guide's
// window `guide`.
sg::Rect tuckHintFrame(sg::Point mouse, const sg::Rect& visibleFrame, const sg::Rect& guide);

}  // namespace glim::app
