/*
 * Works out from one situation, with no stored state, whether the guide stands on, sits on or
 * hangs from its window. Goodbye is settled first. After that the side-tab check fixes x and
 * scale, and the hanging result needs both for its feet point.
 */
#include "Tinyquarter/Tour/GuideTarget.hpp"

#include <algorithm>

namespace glim::app {

double hangingDrop(double scale) {
    return 24 * scale - 1;
}

namespace {

bool hangs(const GuideSituation& s) {
    const sg::Rect& a = s.anchor;
    const sg::Rect& vf = s.visibleFrame;
    if (usesPracticeHUD(s.step)) return a.maxY() > vf.maxY() - 100;
    if (s.step == OfficeTourStep::restore) return s.edge != FloatingPanelTuckEdge::bottom;
    if (s.dragging) return a.maxY() > vf.maxY() - 84;
    return a.maxY() > vf.maxY() - 170 && a.minY() > vf.minY() + 170;
}

}  // namespace

GuideTarget guideTarget(const GuideSituation& s) {
    const sg::Rect& a = s.anchor;
    const sg::Rect& vf = s.visibleFrame;
    // A window centred to within one point counts as left, so the guide then stands near its left
    // end.
    const bool onRight = vf.midX() + 1 < a.midX();
    if (s.step == OfficeTourStep::goodbye)
        return {GuidePose::standing, {s.roomLandingX, std::min(a.maxY(), vf.maxY() - 103)}, 3};

    const bool sideTab = s.step == OfficeTourStep::restore &&
                         (s.edge == FloatingPanelTuckEdge::left || s.edge == FloatingPanelTuckEdge::right);
    double x = 0;
    double scale = 3;
    if (sideTab) {
        x = onRight ? vf.maxX() - 18 : vf.minX() + 18;
        scale = 2;
    } else {
        const double base = s.step == OfficeTourStep::restore ? a.minX() + 22
                            : onRight                         ? a.maxX() - 44
                                                              : a.minX() + 44;
        x = std::max(std::min(base, vf.maxX() - 27), vf.minX() + 27);
    }

    // The feet lie hangingDrop(scale) below the lower edge: 71 points at scale 3, 47 at the side
    // tab's scale 2.
    if (hangs(s)) return {GuidePose::hanging, {x, a.minY() - 24 * scale + 1}, scale};
    const bool sits =
        s.step == OfficeTourStep::restore || usesPracticeHUD(s.step) || s.dragging || s.demonstrating;
    const GuidePose pose = !sits     ? GuidePose::standing
                           : onRight ? GuidePose::sittingLeft
                                     : GuidePose::sittingRight;
    return {pose, {x, a.maxY()}, scale};
}

}  // namespace glim::app
