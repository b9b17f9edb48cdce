/*
 * Checks the arithmetic that places floating panels, their tucked tabs and scaled art, and that
 * chooses and names screens. Most of it is in y-up coordinates, where a rectangle's origin is its
 * bottom-left corner, so top means a larger y; ScreenSpace converts to and from Qt's y-down
 * rectangles. A drop is settled in two steps, first the edge crossed and then the position along
 * that edge. The cases sit on or just beside the dividing lines, because ties are where these
 * rules are easiest to break.
 */
#include "GlimSystem/Identity/UUID.hpp"
#include "Tinyquarter/Geometry/CenteredPixelFrame.hpp"
#include "Tinyquarter/Geometry/FloatingPanelCorner.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"
#include "Tinyquarter/Geometry/ScreenFrame.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"
#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"

#include <gtest/gtest.h>

#include <set>

namespace glim::app {
namespace {

// A 1440 × 875 visible frame whose bottom-left corner is (0, 25), y-up.
const sg::Rect visible{{0, 25}, {1440, 875}};

// Builds a 100 × 40 panel from its centre, so a case can say directly how far that centre lies
// past a line.
sg::Rect frameCentredAt(double x, double y) {
    return {{x - 50, y - 20}, {100, 40}};
}

// The panel's centre decides, not its sides. Centred at x = 0.5 the panel already reaches to
// -49.5, past the left line, yet no edge counts as crossed.
TEST(PanelGeometry, CrossedEdge) {
    struct Case {
        const char* name;
        sg::Rect panel;
        std::optional<FloatingPanelTuckEdge> edge;
    };
    // A centre exactly on a line has crossed it. With two edges crossed the deeper one wins: (-5,
    // 15) is 5 past the left and 10 past the bottom, so bottom. On equal depth the side wins:
    // (-10, 15) is 10 past both, so left. The lines are x = 0 and 1440, y = 25 and 900.
    const std::vector<Case> cases{
        {"inside", frameCentredAt(700, 400), std::nullopt},
        {"just inside the left line", frameCentredAt(0.5, 400), std::nullopt},
        {"on the right line", frameCentredAt(1440, 400), FloatingPanelTuckEdge::right},
        {"on the left line", frameCentredAt(0, 400), FloatingPanelTuckEdge::left},
        {"past the top", frameCentredAt(700, 910), FloatingPanelTuckEdge::top},
        {"past the bottom", frameCentredAt(700, 20), FloatingPanelTuckEdge::bottom},
        {"left and further below", frameCentredAt(-5, 15), FloatingPanelTuckEdge::bottom},
        {"left and below by the same", frameCentredAt(-10, 15), FloatingPanelTuckEdge::left},
        {"right and above by the same", frameCentredAt(1450, 910), FloatingPanelTuckEdge::right},
        {"bottom and top never both", frameCentredAt(700, 25), FloatingPanelTuckEdge::bottom},
    };
    for (const auto& c : cases) EXPECT_EQ(crossedEdge(c.panel, visible), c.edge) << c.name;
}

TEST(PanelGeometry, DropsThirdsAndCorners) {
    // The frame runs from y = 25 to 900, so its middle is 462.5. On a side edge a drop exactly
    // there goes to the bottom, and half a point higher goes to the top.
    const double middleY = visible.midY();
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::left, {-3, middleY}, visible),
              FloatingStripPosition::bottomLeft);
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::left, {-3, middleY + 0.5}, visible),
              FloatingStripPosition::topLeft);
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::right, {1445, 800}, visible),
              FloatingStripPosition::topRight);
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::right, {1445, 100}, visible),
              FloatingStripPosition::bottomRight);
    // On the top and bottom edges the x of the drop decides, by thirds: 700 lies in the middle
    // third, 100 in the left and 1400 in the right.
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::top, {700, 905}, visible),
              FloatingStripPosition::topCentre);
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::top, {100, 905}, visible),
              FloatingStripPosition::topLeft);
    EXPECT_EQ(positionForDrop(FloatingPanelTuckEdge::bottom, {1400, 10}, visible),
              FloatingStripPosition::bottomRight);

    // Thirds of 1440 meet at 480 and 960, and both lines belong to the middle third.
    EXPECT_EQ(horizontalThird(480, visible), HorizontalThird::middle);
    EXPECT_EQ(horizontalThird(479.9, visible), HorizontalThird::left);
    EXPECT_EQ(horizontalThird(960, visible), HorizontalThird::middle);
    EXPECT_EQ(horizontalThird(960.1, visible), HorizontalThird::right);
    // The second argument is true for the top edge and false for the bottom.
    EXPECT_EQ(positionFromThird(HorizontalThird::right, false), FloatingStripPosition::bottomRight);
    EXPECT_EQ(positionFromThird(HorizontalThird::middle, true), FloatingStripPosition::topCentre);

    // The exact centre ties on both axes and falls to the bottom left, which agrees with the tie
    // on a side edge above.
    EXPECT_EQ(nearestCorner({visible.midX(), visible.midY()}, visible), FloatingPanelCorner::bottomLeft);
    EXPECT_EQ(nearestCorner({1300, 800}, visible), FloatingPanelCorner::topRight);
    EXPECT_EQ(nearestCorner({100, 800}, visible), FloatingPanelCorner::topLeft);
    EXPECT_EQ(nearestCorner({1300, 100}, visible), FloatingPanelCorner::bottomRight);
}

TEST(PanelGeometry, TheTabOfEachEdgeReachesPastIt) {
    const sg::Rect screen{{0, 0}, {1440, 875}};
    struct Case {
        FloatingPanelTuckEdge edge;
        FloatingStripPosition position;
        sg::Rect frame;
    };
    // Each tab reaches 8 points past its edge: on the right 1398 + 50 = 1448 against 1440, at the
    // top 839 + 44 = 883 against 875. Away from the centre it keeps 12 points from the nearer
    // corner: topRight ends at 811 + 52 = 863, and bottomRight at 1370 + 58 = 1428. topCentre is
    // centred on 691 + 29 = 720.
    const Case cases[] = {
        {FloatingPanelTuckEdge::right, FloatingStripPosition::topRight, {{1398, 811}, {50, 52}}},
        {FloatingPanelTuckEdge::left, FloatingStripPosition::bottomLeft, {{-8, 12}, {50, 52}}},
        {FloatingPanelTuckEdge::top, FloatingStripPosition::topCentre, {{691, 839}, {58, 44}}},
        {FloatingPanelTuckEdge::bottom, FloatingStripPosition::bottomRight, {{1370, -8}, {58, 44}}},
    };
    for (const Case& c : cases) {
        const sg::Rect frame = tuckedTabFrame(c.edge, c.position, screen);
        EXPECT_EQ(frame, c.frame) << rawValue(c.edge);
        // The overlap is measured across the tucked edge, horizontally for the sides and
        // vertically for top and bottom. That leaves 50 - 8 = 42 or 44 - 8 = 36 points in view.
        const double onScreen =
            c.edge == FloatingPanelTuckEdge::left || c.edge == FloatingPanelTuckEdge::right
                ? std::min(frame.maxX(), screen.maxX()) - std::max(frame.minX(), screen.minX())
                : std::min(frame.maxY(), screen.maxY()) - std::max(frame.minY(), screen.minY());
        EXPECT_EQ(onScreen,
                  c.edge == FloatingPanelTuckEdge::left || c.edge == FloatingPanelTuckEdge::right ? 42 : 36)
            << rawValue(c.edge);
    }
}

TEST(PanelGeometry, RawValuesMatchExactly) {
    // Every listed value must survive the trip to its raw string and back, so two values sharing
    // one raw string would fail here.
    for (const auto position : allFloatingStripPositions)
        EXPECT_EQ(floatingStripPosition(rawValue(position)), position);
    for (const auto corner : allFloatingPanelCorners)
        EXPECT_EQ(floatingPanelCorner(rawValue(corner)), corner);
    for (const auto edge : allFloatingPanelTuckEdges) EXPECT_EQ(floatingPanelTuckEdge(rawValue(edge)), edge);
    EXPECT_EQ(floatingStripPosition("bottomCentre"), FloatingStripPosition::bottomCentre);
    // Parsing forgives nothing: another case, a hyphen or the other spelling of centre gives
    // nullopt, never the nearest match.
    for (const char* raw : {"BottomCentre", "bottom-centre", "bottomCenter", "", "bottomcentre"})
        EXPECT_EQ(floatingStripPosition(raw), std::nullopt) << raw;
    for (const char* raw : {"TopLeft", "top-left", ""})
        EXPECT_EQ(floatingPanelCorner(raw), std::nullopt) << raw;
    for (const char* raw : {"Right", "", "centre"})
        EXPECT_EQ(floatingPanelTuckEdge(raw), std::nullopt) << raw;
}

TEST(PanelGeometry, ScreenSpaceFlipsOnceAndBack) {
    // A 1920 × 1080 primary, its top 30 points taken by a panel.
    const ScreenSpace space(1080);
    const QRectF topBand(0, 30, 1920, 60);
    const QRectF bottomBand(0, 1000, 1920, 80);
    // Flipping a rectangle takes off its height as well as its y, because the origin moves from
    // the top-left to the bottom-left corner: 1080 - 30 - 60 = 990, and 1080 - 1000 - 80 = 0.
    const sg::Rect top = space.yUp(topBand);
    const sg::Rect bottom = space.yUp(bottomBand);
    EXPECT_EQ(top, (sg::Rect{{0, 990}, {1920, 60}}));
    EXPECT_EQ(bottom, (sg::Rect{{0, 0}, {1920, 80}}));
    EXPECT_GT(top.midY(), bottom.midY());
    EXPECT_EQ(space.qt(top), topBand);
    EXPECT_EQ(space.qt(bottom), bottomBand);
    // A second screen above the primary has negative Qt y and lies above it in y-up.
    const QRectF above(200, -900, 1600, 900);
    // A negative y needs no special case: 1080 + 900 - 900 = 1080, which is just above the
    // primary's top.
    EXPECT_EQ(space.yUp(above), (sg::Rect{{200, 1080}, {1600, 900}}));
    EXPECT_EQ(space.qt(space.yUp(above)), above);
    // A point has no height to take off, so y = 30 becomes 1080 - 30 = 1050.
    EXPECT_EQ(space.yUp(QPointF(10, 30)), (sg::Point{10, 1050}));
    EXPECT_EQ(space.qt(space.yUp(QPointF(10, 30))), QPointF(10, 30));
}

// The primary comes first; the second display sits to its right.
TEST(PanelGeometry, TheScreenForAPinAndForAPoint) {
    const ScreenFrame primary{"PRIMARY", QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};
    const ScreenFrame side{"SIDE", QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080)};
    const ScreenFrame nameless{std::nullopt, QRect(3360, 0, 800, 600), QRect(3360, 0, 800, 600)};
    // Order matters, since the first entry is the fallback in both lookups below.
    const std::vector<ScreenFrame> screens{primary, side, nameless};
    const struct {
        std::optional<std::string> pinned;
        ScreenFrame expected;
    } pins[] = {{"SIDE", side}, {"GONE", primary}, {std::nullopt, primary}};
    // A pin that matches no screen falls back to the primary. So does having no pin, although the
    // nameless screen's identifier is nullopt too: the two empty values must not be taken for a
    // match.
    for (const auto& pin : pins)
        EXPECT_EQ(targetScreen(pin.pinned, screens), pin.expected) << pin.pinned.value_or("none");
    // With no screens there is nothing to fall back on, so the result is nullopt and callers have
    // to handle it.
    EXPECT_EQ(targetScreen("SIDE", {}), std::nullopt);

    const struct {
        QPoint point;
        ScreenFrame expected;
    } points[] = {{{100, 100}, primary},
                  {{1440, 10}, side},
                  {{3500, 10}, nameless},
                  {{-50, 10}, primary},
                  {{1500, 1000}, side}};
    // x = 1440 already belongs to the side screen, since a QRect 1440 wide from 0 ends at 1439.
    // The point (-50, 10) lies on no screen and still gets the primary.
    for (const auto& each : points)
        EXPECT_EQ(screenAt(each.point, screens), each.expected) << each.point.x() << ", " << each.point.y();
    EXPECT_EQ(screenAt({0, 0}, {}), std::nullopt);
}

TEST(PanelGeometry, StableIdentifier) {
    const ScreenIdentity full{"DEL", "U2720Q", "7JX2R83", "DP-1"};
    // The version-5 identifier of "edid:DEL|U2720Q|7JX2R83" in the project's namespace, as an
    // independent implementation computes it.
    EXPECT_EQ(stableIdentifier(full), "2B4125A8-87E9-5864-8C59-830AC3B96BE3");
    // With a serial present the connector stays out of the hashed name, so moving the cable keeps
    // the identifier.
    EXPECT_EQ(stableIdentifier(ScreenIdentity{"DEL", "U2720Q", "7JX2R83", "HDMI-1"}), stableIdentifier(full))
        << "a serial outlives a change of connector";
    // Without a serial, maker and model are ignored too, so these two identities must agree.
    EXPECT_EQ(stableIdentifier(ScreenIdentity{"DEL", "U2720Q", "", "DP-1"}),
              stableIdentifier(ScreenIdentity{"", "", "", "DP-1"}))
        << "without a serial only the connector tells";

    const std::vector<ScreenIdentity> distinct{
        full,
        {"DEL", "U2720Q", "7JX2R84", "DP-1"},
        {"DEL", "U2721Q", "7JX2R83", "DP-1"},
        {"", "", "", "DP-1"},
        {"", "", "", "DP-2"},
        {"", "", "", "screen"},
    };
    // A set drops duplicates, so two identities sharing an identifier would leave it smaller than
    // the list.
    std::set<std::string> identifiers;
    for (const auto& identity : distinct) {
        const auto text = stableIdentifier(identity);
        ASSERT_TRUE(text) << identity.name;
        identifiers.insert(*text);
    }
    EXPECT_EQ(identifiers.size(), distinct.size());

    // With neither a serial nor a connector there is no identifier at all, even when maker and
    // model are known.
    EXPECT_EQ(stableIdentifier(ScreenIdentity{}), std::nullopt);
    EXPECT_EQ(stableIdentifier(ScreenIdentity{"DEL", "U2720Q", "", ""}), std::nullopt);
}

TEST(CenteredPixelFrameTest, ArtIsScaledByWholePixelsAndCentredWithItsOriginRoundedDown) {
    // The scale is the largest whole number that fits, and at least 1: 500 × 300 holds 200 × 120
    // art 2.5 times, so it is drawn at 2, as 400 × 240 from (50, 30). Half pixels round down, also
    // below zero: a view 151 wide gives (151 - 200) / 2 = -24.5, hence -25. Plain integer division
    // would give -24.
    const struct {
        QSize view;
        QSize content;
        QRect frame;
    } cases[] = {
        {{500, 300}, {200, 120}, {50, 30, 400, 240}},
        {{501, 301}, {200, 120}, {50, 30, 400, 240}},
        {{180, 61}, {180, 61}, {0, 0, 180, 61}},
        // Smaller than the art: scale 1 and a negative origin, rounded down as well.
        {{150, 50}, {200, 120}, {-25, -35, 200, 120}},
        {{151, 51}, {200, 120}, {-25, -35, 200, 120}},
        {{149, 49}, {200, 120}, {-26, -36, 200, 120}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(centeredPixelFrame(row.view, row.content), row.frame)
            << row.view.width() << "×" << row.view.height();
    }
}

}  // namespace
}  // namespace glim::app
