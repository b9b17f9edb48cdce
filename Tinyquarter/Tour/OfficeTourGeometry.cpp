/*
 * Works out where the tour's windows sit from the visible frame, the step, the home position and
 * the pointer, keeping nothing between calls. The side from practiceOfficeSide sizes the office
 * frame, whose drag is then tested for a tuck edge and labelled by the hint frame. The nudge is
 * split in two: a direction and a curve over time that scales it.
 */
#include "Tinyquarter/Tour/OfficeTourGeometry.hpp"

#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace glim::app {

namespace {

constexpr double barHeight = 44;
constexpr double tuckReach = 14;

double smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Strict comparisons: rectangles that merely share an edge do not overlap.
bool overlaps(const sg::Rect& a, const sg::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

double practiceOfficeSide(const sg::Rect& visibleFrame) {
    // The 220 floor applies to the height term alone, so a narrow screen still wins: 600 high
    // gives 338, 400 high gives 220, but a width of 200 gives 164.
    return std::floor(
        std::min({432.0, visibleFrame.size.width - 36, std::max(visibleFrame.size.height - 262, 220.0)}));
}

sg::Rect practiceOfficeFrame(OfficeTourStep step, std::optional<FloatingStripPosition> home,
                             const sg::Rect& visibleFrame) {
    const double side = practiceOfficeSide(visibleFrame);
    const double height = hidesRoom(step) ? barHeight : side + barHeight;
    // Without a home on a 1440 by 900 frame at the origin, a 432 side with the bar is 476 high and
    // lands at (504, 137).
    const sg::Point origin =
        home ? stripOrigin(*home, {side, height}, visibleFrame)
             : sg::Point{visibleFrame.midX() - side / 2, visibleFrame.midY() - height / 2 - 75};
    return {{std::floor(origin.x), std::floor(origin.y)}, {side, height}};
}

sg::Rect practiceTabFrame(FloatingPanelTuckEdge edge, std::optional<FloatingStripPosition> home,
                          const sg::Rect& visibleFrame) {
    sg::Rect frame = tuckedTabFrame(edge, home.value_or(FloatingStripPosition::bottomRight), visibleFrame);
    if (edge == FloatingPanelTuckEdge::left || edge == FloatingPanelTuckEdge::right)
        frame.origin.y = std::max(frame.origin.y, visibleFrame.minY() + 172);
    return frame;
}

std::optional<FloatingPanelTuckEdge> practiceTuckEdge(const sg::Rect& frame, sg::Point mouse,
                                                      const sg::Rect& visibleFrame) {
    // A crossed edge wins wherever the pointer is. Otherwise distances decide, and one goes
    // negative once the pointer is past that edge: with the pointer 5 points from the top and 10
    // from the right, the result is top.
    if (const auto crossed = crossedEdge(frame, visibleFrame)) return crossed;
    const std::array<std::pair<FloatingPanelTuckEdge, double>, 4> distances{{
        {FloatingPanelTuckEdge::top, visibleFrame.maxY() - mouse.y},
        {FloatingPanelTuckEdge::bottom, mouse.y - visibleFrame.minY()},
        {FloatingPanelTuckEdge::left, mouse.x - visibleFrame.minX()},
        {FloatingPanelTuckEdge::right, visibleFrame.maxX() - mouse.x},
    }};
    // min_element keeps the first of equal distances, which is the tie order.
    const auto nearest = std::min_element(distances.begin(), distances.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (nearest->second > tuckReach) return std::nullopt;
    return nearest->first;
}

// Pushes a homed office towards its own screen edge; y is up, so 35 is upwards for the top centre.
sg::Point nudgeOffset(std::optional<FloatingStripPosition> home) {
    if (!home) return {26, 0};
    switch (*home) {
        case FloatingStripPosition::topLeft:
        case FloatingStripPosition::bottomLeft:
            return {-58, 0};
        case FloatingStripPosition::topRight:
        case FloatingStripPosition::bottomRight:
            return {58, 0};
        case FloatingStripPosition::topCentre:
            return {0, 35};
        case FloatingStripPosition::bottomCentre:
            return {0, -35};
    }
    return {26, 0};
}

double nudgeCurve(double elapsed) {
    // Written as a negation so that NaN also yields 0.
    if (!(elapsed > 0 && elapsed < 2.4)) return 0;
    // Both wiggles share one curve: 1.41 s folds to 0.21, half of the rise, so the result is 0.5.
    // The pieces meet at their ends: 1 at 0.42 and 0.55, -0.1 at 0.88, 0 at 1.08.
    const double x = std::fmod(elapsed, 1.2);
    if (x < 0.42) return smooth(x / 0.42);
    if (x < 0.55) return 1;
    if (x < 0.88) return 1 - 1.1 * smooth((x - 0.55) / 0.33);
    if (x < 1.08) return -0.1 * (1 - smooth((x - 0.88) / 0.2));
    return 0;
}

sg::Rect tuckHintFrame(sg::Point mouse, const sg::Rect& visibleFrame, const sg::Rect& guide) {
    constexpr double width = 150;
    constexpr double height = 32;
    const double left = visibleFrame.minX() + 8;
    const double right = visibleFrame.maxX() - width - 8;
    const double x = std::min(std::max(left, mouse.x - 75), right);
    const sg::Rect above{{x, mouse.y + 24}, {width, height}};
    const sg::Rect below{{x, mouse.y - 60}, {width, height}};
    // The upper label's top is 56 points over the pointer, so 62 leaves a 6-point gap to the
    // frame's top.
    const bool aboveFits = mouse.y + 62 < visibleFrame.maxY();
    const bool belowFits = below.minY() >= visibleFrame.minY();
    const sg::Rect& preferred = aboveFits ? above : below;
    if (!overlaps(preferred, guide)) return preferred;
    // The guide rides on the office right above the pointer: the label goes where it hides none of the guide.
    if (aboveFits && belowFits && !overlaps(below, guide)) return below;
    // Last resort, beside the guide at the preferred height: to its left if that stays in the
    // frame, else to its right, held within the right limit. A guide starting at x 300 puts the
    // label at 142.
    const double before = guide.minX() - 8 - width;
    const double beside = before >= left ? before : std::min(std::max(left, guide.maxX() + 8), right);
    return {{beside, preferred.minY()}, {width, height}};
}

}  // namespace glim::app
