/*
 * Checks the tour's layout arithmetic with plain rectangles and points, without opening a window.
 * Most tests are tables of inputs and exact results, in coordinates where y grows upward and a
 * rectangle's origin is its lower-left corner. The pieces build on each other: the office's frame
 * is the anchor for the guide's place, a hop carries the guide between places, and the speech
 * bubble and tuck label are laid out around it. Several anchors in the guide's table are frames
 * from the office's table, so a changed margin has to be carried through both.
 */
#include "Tinyquarter/Tour/GuideHop.hpp"
#include "Tinyquarter/Tour/GuideTarget.hpp"
#include "Tinyquarter/Tour/OfficeTourGeometry.hpp"
#include "Tinyquarter/Tour/SpeechPlacement.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Step = OfficeTourStep;
using Edge = FloatingPanelTuckEdge;
using Pos = FloatingStripPosition;

// Starts at zero, so its top is simply y 768 and its right side x 1024; most expected numbers
// below count from those.
const sg::Rect small{{0, 0}, {1024, 768}};
// A wide screen under a 30-point panel, with its visible frame starting above a dock.
const sg::Rect wide{{0, 40}, {1920, 1010}};

sg::Rect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

// An empty home means the office has no chosen position yet and sits in the middle of the screen.
struct OfficeCase {
    sg::Rect screen;
    Step step;
    std::optional<Pos> home;
    sg::Rect frame;
};

TEST(OfficeTourGeometry, TheOfficeFramePerStepAndHome) {
    // The full office is a 432-point room plus a 44-point bar, 476 high; steps with the room
    // hidden keep the 44 alone. A home leaves 12 points to the visible frame: top left on the
    // small screen gives y = 768 - 12 - 476 = 280. Without a home it is centred across and sits 75
    // below the middle: (768 - 476) / 2 - 75 = 71.
    const std::vector<OfficeCase> cases{
        {small, Step::move, std::nullopt, rect(296, 71, 432, 476)},
        {small, Step::openHUD, std::nullopt, rect(296, 287, 432, 44)},
        {small, Step::tuck, Pos::bottomRight, rect(580, 12, 432, 476)},
        {small, Step::agent, Pos::topLeft, rect(12, 280, 432, 476)},
        {small, Step::showOffice, Pos::topLeft, rect(12, 712, 432, 44)},
        {small, Step::goodbye, Pos::bottomCentre, rect(296, 12, 432, 476)},
        {wide, Step::move, std::nullopt, rect(744, 232, 432, 476)},
        {wide, Step::hudRequest, std::nullopt, rect(744, 448, 432, 44)},
        {wide, Step::request, Pos::topRight, rect(1476, 562, 432, 476)},
        {wide, Step::closeHUD, Pos::bottomLeft, rect(12, 52, 432, 44)},
    };
    for (const OfficeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.size.width << " step " << static_cast<int>(c.step));
        EXPECT_EQ(practiceOfficeFrame(c.step, c.home, c.screen), c.frame);
    }
}

TEST(OfficeTourGeometry, AShortOrNarrowScreenKeepsTheRoomUsable) {
    // A low screen shrinks the room to 220, but width still wins over that: 200 points across give
    // 164, so the office fits. A fractional height still gives a whole number.
    EXPECT_EQ(practiceOfficeSide(rect(0, 0, 1000, 400)), 220);
    EXPECT_EQ(practiceOfficeSide(rect(0, 0, 200, 400)), 164);
    EXPECT_EQ(practiceOfficeSide(rect(0, 0, 1000, 600.5)), 338);
}

TEST(OfficeTourGeometry, TheTabSticksOutOfItsEdgeAboveTheLowest172Points) {
    // The tab reaches 8 points past its edge: on the right 982 + 50 = 1032 against 1024. Along the
    // edge it follows the home, 12 points from a corner, as in 768 - 12 - 52 = 704. On a side edge
    // a bottom home is raised to 172; with no home, the top edge uses the right-hand end.
    const std::vector<std::tuple<Edge, std::optional<Pos>, sg::Rect>> cases{
        {Edge::right, std::nullopt, rect(982, 172, 50, 52)},
        {Edge::left, std::nullopt, rect(-8, 172, 50, 52)},
        {Edge::left, Pos::bottomLeft, rect(-8, 172, 50, 52)},
        {Edge::right, Pos::topRight, rect(982, 704, 50, 52)},
        {Edge::top, std::nullopt, rect(954, 732, 58, 44)},
        {Edge::top, Pos::topCentre, rect(483, 732, 58, 44)},
        {Edge::bottom, Pos::bottomLeft, rect(12, -8, 58, 44)},
    };
    for (const auto& [edge, home, frame] : cases) {
        SCOPED_TRACE(static_cast<int>(edge));
        EXPECT_EQ(practiceTabFrame(edge, home, small), frame);
    }
    // The rule counts from the visible frame's bottom, not the screen's.
    EXPECT_EQ(practiceTabFrame(Edge::right, Pos::bottomRight, wide).minY(), 212);
}

struct GuideCase {
    const char* name;
    GuideSituation situation;
    GuideTarget target;
};

TEST(GuideTarget, PerStepSideAndHangingRule) {
    // Fields not named here keep their defaults, so each helper below changes only what its case
    // is about.
    const auto at = [](Step step, sg::Rect anchor) {
        return GuideSituation{.step = step, .anchor = anchor, .visibleFrame = small};
    };
    auto dragging = [&](sg::Rect anchor) {
        GuideSituation s = at(Step::move, anchor);
        s.dragging = true;
        return s;
    };
    // Same anchor as the first case in the table: the feet stay at (340, 547) and only the pose
    // changes.
    auto demonstrating = at(Step::tuck, rect(296, 71, 432, 476));
    demonstrating.demonstrating = true;
    auto restore = [&](Edge edge, sg::Rect tab) {
        GuideSituation s = at(Step::restore, tab);
        s.edge = edge;
        return s;
    };
    // The landing x replaces the usual 44 points in from the anchor's side.
    auto goodbye = [&](sg::Rect anchor) {
        GuideSituation s = at(Step::goodbye, anchor);
        s.roomLandingX = 400;
        return s;
    };
    // Standing or sitting puts the feet on the anchor's top, 71 + 476 = 547; hanging puts them 71
    // below its bottom, 280 - 71 = 209. Hanging needs room underneath, so an office that is high
    // but also reaches down to y 100 is stood on. The goodbye stands even under a high office,
    // with its feet held at 665 instead of the office's top at 760.
    const std::vector<GuideCase> cases{
        {"centred office: standing 44 in from its left",
         at(Step::move, rect(296, 71, 432, 476)),
         {GuidePose::standing, {340, 547}, 3}},
        {"office on the right: 44 in from its right",
         at(Step::agent, rect(580, 12, 432, 476)),
         {GuidePose::standing, {968, 488}, 3}},
        {"office near the top, well above the bottom: hangs",
         at(Step::agent, rect(12, 280, 432, 476)),
         {GuidePose::hanging, {56, 209}, 3}},
        {"near the top but reaching the bottom: stands",
         at(Step::agent, rect(12, 100, 432, 656)),
         {GuidePose::standing, {56, 756}, 3}},
        {"kept 27 from the edge",
         at(Step::move, rect(-100, 71, 432, 476)),
         {GuidePose::standing, {27, 547}, 3}},
        {"dragged high: hangs", dragging(rect(296, 224, 432, 476)), {GuidePose::hanging, {340, 153}, 3}},
        {"dragged lower: sits facing the middle",
         dragging(rect(296, 174, 432, 476)),
         {GuidePose::sittingRight, {340, 650}, 3}},
        {"demonstrating: sits", demonstrating, {GuidePose::sittingRight, {340, 547}, 3}},
        {"tab on the right: hangs small by the edge",
         restore(Edge::right, rect(982, 172, 50, 52)),
         {GuidePose::hanging, {1006, 125}, 2}},
        {"tab on the left", restore(Edge::left, rect(-8, 172, 50, 52)), {GuidePose::hanging, {18, 125}, 2}},
        {"tab at the bottom: sits on it",
         restore(Edge::bottom, rect(954, -8, 58, 44)),
         {GuidePose::sittingLeft, {976, 36}, 3}},
        {"tab at the top: hangs under it",
         restore(Edge::top, rect(954, 732, 58, 44)),
         {GuidePose::hanging, {976, 661}, 3}},
        {"HUD card low: sits on it",
         at(Step::hudRequest, rect(300, 400, 400, 200)),
         {GuidePose::sittingRight, {344, 600}, 3}},
        {"HUD card high: hangs under it",
         at(Step::closeHUD, rect(300, 500, 400, 200)),
         {GuidePose::hanging, {344, 429}, 3}},
        {"goodbye over the room", goodbye(rect(296, 71, 432, 476)), {GuidePose::standing, {400, 547}, 3}},
        {"goodbye under a high office",
         goodbye(rect(12, 280, 432, 480)),
         {GuidePose::standing, {400, 665}, 3}},
    };
    for (const GuideCase& c : cases) EXPECT_EQ(guideTarget(c.situation), c.target) << c.name;
}

TEST(GuideHop, NeverRisesWithin80PointsOfTheTop) {
    // The ceiling is 768 - 80 = 688. A hop from 718 is already above it and gets 0, not a negative
    // height; one from 600 gets the 88 that are left. From 100 the ceiling is out of reach and the
    // distance decides: 114 for 300 points across, 134 for 1000. The low kind rises only 22 over
    // the same 1000.
    EXPECT_EQ(GuideHop({100, 718}, {400, 718}, 3, false, small).height(), 0);
    EXPECT_NEAR(GuideHop({100, 600}, {400, 600}, 3, false, small).height(), 88, 1e-9);
    EXPECT_NEAR(GuideHop({100, 100}, {400, 100}, 3, false, small).height(), 114, 1e-9);
    EXPECT_EQ(GuideHop({0, 100}, {1000, 100}, 3, false, small).height(), 134);
    EXPECT_EQ(GuideHop({0, 100}, {1000, 100}, 2, true, small).height(), 22);
    // Flat: the guide moves in a straight line.
    const GuideHop flat({100, 718}, {400, 718}, 3, false, small);
    EXPECT_EQ(flat.at(0.5).feet, (sg::Point{250, 718}));
}

TEST(GuideHop, FlightAtStartTurnAndLanding) {
    const GuideHop hop({100, 100}, {400, 100}, 3, false, small);
    const GuideHop::Frame start = hop.at(0);
    EXPECT_EQ(start.feet, (sg::Point{100, 100}));
    EXPECT_EQ(start.pose, GuidePose::runningRight);
    EXPECT_EQ(start.scale, 3);
    EXPECT_NEAR(start.lean, 0, 1e-12);
    const GuideHop::Frame turn = hop.at(0.65);
    EXPECT_NEAR(turn.feet.x, 295, 1e-9);
    // The rise is a parabola, height × 4t(1 - t), added to the straight path: full height at t =
    // 0.5, zero at both ends. Here it is 103.74 above 100.
    EXPECT_NEAR(turn.feet.y, 114 * 4 * 0.65 * 0.35 + 100, 1e-9);
    EXPECT_EQ(turn.pose, GuidePose::standing);
    EXPECT_NEAR(turn.lean, 0.0971, 1e-4);
    // Just before 0.65 the guide still runs; from 0.65 on it stands, ready to land.
    EXPECT_EQ(hop.at(0.64).pose, GuidePose::runningRight);
    EXPECT_EQ(GuideHop({400, 100}, {100, 100}, 3, false, small).at(0.3).pose, GuidePose::runningLeft);
    const GuideHop::Frame landed = hop.at(1);
    // Compared exactly, so the hop must end on its target with no rounding left over.
    EXPECT_EQ(landed.feet, (sg::Point{400, 100}));
    EXPECT_EQ(landed.pose, GuidePose::standing);

    // The walk into the room: eased, shrinking, never running, dropping late.
    const GuideHop low({400, 500}, {300, 300}, 1.5, true, small);
    const GuideHop::Frame half = low.at(0.5);
    // Sideways the walk is ahead of time, 75 of 100 points at half time, while the drop lags at a
    // quarter of its 200. With the 22-point rise at its peak, y is 472.
    EXPECT_NEAR(half.feet.x, 325, 1e-9);
    EXPECT_NEAR(half.feet.y, 22 + 500 - 200 * 0.25, 1e-9);
    EXPECT_EQ(low.at(0.1).pose, GuidePose::standing);
    // Midway between the starting scale of 3 and the target's 1.5.
    EXPECT_NEAR(half.scale, 2.25, 1e-9);
}

TEST(NudgeCurve, OutHoldBackSettleRestTwice) {
    // One nudge lasts 1.2: out by 0.42, held to 0.5, then back with a small overshoot below zero.
    // The sample at 1.4 equals the one at 0.2 because the second nudge repeats the first. Before
    // the start and from 2.4 on the value is 0.
    const std::vector<std::pair<double, double>> samples{
        {0, 0},         {0.2, 0.4644}, {0.42, 1},     {0.5, 1}, {0.7, 0.5248},
        {1.0, -0.0352}, {1.2, 0},      {1.4, 0.4644}, {2.4, 0}, {-0.1, 0},
    };
    for (const auto& [elapsed, value] : samples) EXPECT_NEAR(nudgeCurve(elapsed), value, 1e-4) << elapsed;
    // Offsets point towards the home: sideways for corners, up or down for the centre positions.
    // Without a home the nudge is a shorter one to the right.
    EXPECT_EQ(nudgeOffset(std::nullopt), (sg::Point{26, 0}));
    EXPECT_EQ(nudgeOffset(Pos::topCentre), (sg::Point{0, 35}));
    EXPECT_EQ(nudgeOffset(Pos::bottomCentre), (sg::Point{0, -35}));
    EXPECT_EQ(nudgeOffset(Pos::bottomLeft), (sg::Point{-58, 0}));
    EXPECT_EQ(nudgeOffset(Pos::topRight), (sg::Point{58, 0}));
}

TEST(SpeechPlacement, TailSideAndBubbleFrame) {
    const sg::Size bubble{342, 180};
    const sg::Rect narrow{{0, 0}, {700, 768}};
    // Beside the guide the bubble starts 30 points from the feet: 200 + 30 = 230, or 800 - 30 -
    // 342 = 428. On the 700-point screen neither side fits, since 350 + 30 + 342 = 722, so it goes
    // above or below, centred at 350 - 171 = 179. The last number is the tail's place along the
    // bubble's side. When the screen's edge pushes the bubble, the tail still points at the guide:
    // 370 - 158 = 212.
    const std::vector<std::tuple<const char*, sg::Point, double, bool, sg::Rect, SpeechPlacement>> cases{
        {"room on the right", {200, 300}, 3, false, small, {SpeechTail::left, rect(230, 302, 342, 180), 43}},
        {"room on the left", {800, 300}, 3, false, small, {SpeechTail::right, rect(428, 302, 342, 180), 43}},
        {"hanging beside", {200, 500}, 2, true, small, {SpeechTail::left, rect(230, 369, 342, 180), 148}},
        {"kept under the top",
         {200, 700},
         3,
         false,
         small,
         {SpeechTail::left, rect(230, 588, 342, 180), 148}},
        {"tip never below 33", {200, -50}, 3, false, small, {SpeechTail::left, rect(230, 0, 342, 180), 33}},
        {"no room either side: above",
         {350, 300},
         3,
         false,
         narrow,
         {SpeechTail::below, rect(179, 380, 342, 180), 171}},
        {"hanging: below the guide",
         {350, 300},
         3,
         true,
         narrow,
         {SpeechTail::above, rect(179, 116, 342, 180), 171}},
        {"kept inside on the right",
         {370, 300},
         3,
         false,
         rect(0, 0, 500, 768),
         {SpeechTail::below, rect(158, 380, 342, 180), 212}},
    };
    for (const auto& [name, feet, scale, hanging, screen, placement] : cases)
        EXPECT_EQ(placeSpeech(feet, scale, hanging, bubble, screen), placement) << name;
}

TEST(TuckEdge, CrossedFirstThenNearestWithinReachWithTies) {
    const sg::Rect inside = rect(400, 300, 100, 100);
    // A frame across an edge decides alone, even with the pointer in another corner: 1000 + 100
    // passes 1024, so the last case is right. Otherwise the pointer must be near an edge; 14
    // points count and 15 do not. In a corner, where two edges are equally near, top and bottom
    // win over the sides.
    const std::vector<std::tuple<sg::Rect, sg::Point, std::optional<Edge>>> cases{
        {inside, {10, 10}, Edge::bottom},
        {inside, {10, 758}, Edge::top},
        {inside, {1014, 10}, Edge::bottom},
        {inside, {1014, 758}, Edge::top},
        {inside, {1014, 384}, Edge::right},
        {inside, {14, 384}, Edge::left},
        {inside, {15, 384}, std::nullopt},
        {inside, {512, 384}, std::nullopt},
        {rect(1000, 300, 100, 100), {10, 10}, Edge::right},
    };
    for (const auto& [frame, mouse, edge] : cases)
        EXPECT_EQ(practiceTuckEdge(frame, mouse, small), edge) << mouse.x << "," << mouse.y;
}

// The guide's window around its feet, as the guide puts it.
sg::Rect guideAt(double x, double y) {
    return rect(x - 46, y - 6, 92, 114);
}

TEST(TuckHint, StaysOnScreenFlipsBelowNearTheTopAndNeverCoversTheGuide) {
    // Far enough to the lower right to touch none of the next three labels, so those show the
    // pointer and screen rules alone.
    const sg::Rect away = guideAt(950, 60);
    // Centred on the pointer, 500 - 75 = 425, and 24 above it.
    EXPECT_EQ(tuckHintFrame({500, 300}, small, away), rect(425, 324, 150, 32));
    // Centring would give x = -55; the label keeps 8 points from the screen's side instead.
    EXPECT_EQ(tuckHintFrame({20, 300}, small, away), rect(8, 324, 150, 32));
    // Above the pointer the label would end at 720 + 24 + 32 = 776, past the top, so its upper
    // side goes 28 below the pointer: 720 - 28 - 32 = 660. On the right, 1024 - 8 - 150 = 866.
    EXPECT_EQ(tuckHintFrame({1020, 720}, small, away), rect(866, 660, 150, 32));
    // Sitting on the office right above the pointer on its bar: the label goes below the pointer.
    EXPECT_EQ(tuckHintFrame({500, 300}, small, guideAt(520, 322)), rect(425, 240, 150, 32));
    // Dragged to the bottom edge, where nothing fits below: beside the guide, on the side with room.
    EXPECT_EQ(tuckHintFrame({500, 40}, small, guideAt(520, 62)), rect(316, 64, 150, 32));
    // The guide's window spans x 4 to 96, leaving no room on its left, so the label starts 8
    // points past its right side.
    EXPECT_EQ(tuckHintFrame({30, 40}, small, guideAt(50, 62)), rect(104, 64, 150, 32));
    // Near the top the label is below already; a guide there sends it aside.
    EXPECT_EQ(tuckHintFrame({500, 720}, small, guideAt(520, 650)), rect(316, 660, 150, 32));
}

}  // namespace
}  // namespace glim::app
