/*
 * Compares drawn textures pixel by pixel with small text pictures, and checks the overflow tag,
 * the door's opening times, the steps at which a walk crosses the door, and the removal of loops
 * from trails. The font, door and trail tests call their functions directly, while the marker and
 * overflow tests go through a scene. Door times are in seconds at 32 walking steps per second.
 */
#include "GlimScene/Scene/DoorPlan.hpp"
#include "GlimScene/Scene/PixelFont.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "SceneFixture.hpp"

#include <gmock/gmock.h>

#include <QImage>

namespace glim::scene {
namespace {

using namespace fixtures;
using ::testing::ElementsAre;

// Turns rows of text into an image, with ink for '#' and paper for anything else. setPixel stores
// the value as it is in this premultiplied format, so callers must premultiply translucent colours
// first. The rows are indexed unchecked: there must be at least height of them, each at least
// width long.
QImage bitmap(int width, int height, const std::vector<std::string>& rows, QRgb ink, QRgb paper) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? ink : paper);
        }
    }
    return image;
}

TEST(PixelFontTests, OverflowTagTextAtScaleTwo) {
    const auto plus3 = pixelFont::texture("+3", 2, sg::Colour::white(), sg::Colour::rgb(0, 0, 0, 0.55));
    // Glyphs are 3 wide and 5 high with a 1-pixel gap: two take 3 + 1 + 3 = 7 columns, which scale
    // 2 makes 14 by 10. Three take 11 columns, so 22.
    EXPECT_EQ(plus3.size(), (sg::Size{14, 10}));
    EXPECT_EQ(pixelFont::texture("+12", 2, sg::Colour::white(), std::nullopt).size(), (sg::Size{22, 10}));
    const auto one = pixelFont::texture("+3", 1, sg::Colour::white(), sg::Colour::rgb(0, 0, 0, 0.55));
    // An opacity of 0.55 becomes 0.55 × 255 = 140.25, stored as 140.
    const auto paper = qPremultiply(qRgba(0, 0, 0, 140));
    EXPECT_EQ(one.toImage(), bitmap(7, 5, {"....###", ".#....#", "###..##", ".#....#", "....###"},
                                    qRgba(255, 255, 255, 255), paper));
}

TEST(PixelFontTests, UnknownCharactersKeepTheirPlace) {
    const auto text = pixelFont::texture("x1", 1, sg::Colour::white(), std::nullopt);
    // The unknown character leaves its three columns and the gap blank, so the 1 begins at column
    // 4 as it would after a known one.
    EXPECT_EQ(text.toImage(), bitmap(7, 5, {".....#.", "....##.", ".....#.", ".....#.", "....###"},
                                     qRgba(255, 255, 255, 255), 0));
    EXPECT_EQ(pixelFont::texture("", 3, sg::Colour::white(), std::nullopt).size(), (sg::Size{3, 15}));
}

class MarkerTest : public OfficeSceneTest {};

TEST_F(MarkerTest, MarkerTexturesAreBracketsAndTheSelectedOneIsFilled) {
    scene->apply(snapshot({agent(session("codex", "a"), working()), agent(session("codex", "b"), working())}),
                 baseDate);
    scene->setSelectedSession(session("codex", "a"));
    scene->setHoveredSession(session("codex", "b"));
    const auto amber = qRgba(232, 163, 61, 255);
    // Premultiplied because it is written straight into the expected image; the opaque amber needs
    // no such step.
    const auto faint = qPremultiply(qRgba(232, 163, 61, 31));
    const std::vector<std::string> brackets = {"######............######", "#......................#",
                                               "........................", "........................",
                                               "#......................#", "######............######"};
    // The hovered marker is the bare brackets on a transparent ground; the selected one starts as
    // a copy of it.
    auto hovered = bitmap(24, 6, brackets, amber, 0);
    auto selected = hovered;
    // The fill covers the inside only, rows 1 to 4 and columns 1 to 22. The gaps between the
    // brackets on the outer edge stay clear.
    for (int y = 1; y <= 4; ++y) {
        for (int x = 1; x <= 22; ++x) {
            if (brackets[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#') {
                selected.setPixel(x, y, faint);
            }
        }
    }
    const auto& markers = scene->markerNodes();
    EXPECT_EQ(markers.at(session("codex", "a"))->texture().toImage(), selected);
    EXPECT_EQ(markers.at(session("codex", "b"))->texture().toImage(), hovered);
    // Drawn once: the same texture comes back.
    scene->setSelectedSession(session("codex", "b"));
    scene->setSelectedSession(session("codex", "a"));
    EXPECT_EQ(scene->markerNodes().at(session("codex", "a"))->texture(),
              markers.at(session("codex", "a"))->texture());
}

TEST_F(MarkerTest, OverflowTagNodes) {
    auto layout = OfficeLayout::standard();
    // One desk for four working agents leaves three over, so the tag has the size of "+3" at scale
    // 2, 14 by 10.
    layout.deskSlots.resize(1);
    scene = make(layout);
    std::vector<Agent> agents;
    for (int index = 0; index < 4; ++index) {
        agents.push_back(agent(session("codex", "w" + std::to_string(index)), working(), index));
    }
    scene->setMovement(Movement::cut);
    scene->apply(snapshot(agents), baseDate);
    const auto tag = std::dynamic_pointer_cast<sg::SpriteNode>(node("overflow/workspace"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->size(), (sg::Size{14, 10}));
    // Anchored at the middle of its lower edge, so the position marks where the tag stands and a
    // wider text would grow evenly to both sides.
    EXPECT_EQ(tag->anchorPoint(), (sg::Point{0.5, 0}));
    EXPECT_EQ(tag->position(), (sg::Point{72, 288 - 118}));
    EXPECT_EQ(tag->zPosition(), 123);
    scene->apply(snapshot({agents[0]}), baseDate);
    // With one agent left the desk is enough, and the tag must go instead of staying with an old
    // number.
    EXPECT_FALSE(node("overflow/workspace"));
}

TEST(DoorPlanTests, WindowsCloseTogetherOpenTheDoorOnce) {
    // Makes a walk that is in the doorway from step enter to step exit and has already taken
    // progress steps.
    const auto walker = [](int enter, int exit, int progress) {
        auto walk = std::make_shared<ActiveWalk>();
        walk->steps.resize(200);
        walk->doorWindow = DoorWindow{enter, exit};
        walk->progress = progress;
        return walk;
    };
    const double open = 0.3;
    // 0.1 s apart: one opening, one closing.
    EXPECT_THAT(doorIntervals({walker(64, 70, 0), walker(67, 73, 0)}, open),
                ElementsAre(DoorInterval{64 / 32.0 - open, 74 / 32.0}));
    // Already in the doorway: open from the start.
    const auto inside = doorIntervals({walker(10, 20, 15)}, open);
    ASSERT_EQ(inside.size(), 1U);
    // A start below 0 lies in the past, so the door has no opening left to wait for.
    EXPECT_LT(inside[0].start, 0);
    // Past the door: nothing to plan.
    EXPECT_TRUE(doorIntervals({walker(10, 20, 21)}, open).empty());
    // The walks are given latest first, but the intervals come back in order of time. They stay
    // apart because one ends at 0.34 and the next starts at 5.95. A window of a single step still
    // lasts 1 / 32 s.
    EXPECT_THAT(
        doorIntervals({walker(200, 200, 0), walker(10, 10, 0)}, open),
        ElementsAre(DoorInterval{10 / 32.0 - open, 11 / 32.0}, DoorInterval{200 / 32.0 - open, 201 / 32.0}));
}

TEST(DoorPlanTests, DoorWindowOfSteps) {
    const auto layout = OfficeLayout::standard();
    // The walk runs straight down from y = 100 to y = 146, and the window holds indexes into its
    // steps, not coordinates.
    const auto through = motion::walkSteps({{72, 146}}, {72, 100});
    const auto window = walks::doorWindow(layout, through);
    ASSERT_TRUE(window);
    EXPECT_EQ(through[static_cast<std::size_t>(window->enter)].position, (LayoutPoint{72, 101}));
    EXPECT_EQ(through[static_cast<std::size_t>(window->exit)].position, (LayoutPoint{72, 117}));
    // A walk that stays clear of the door has no window at all.
    EXPECT_EQ(walks::doorWindow(layout, motion::walkSteps({{200, 200}}, {150, 200})), std::nullopt);
}

TEST(TrailTests, EraseTrailLoops) {
    // The trail comes back to {1, 0}, so the detour through {2, 0} is cut and the point is kept
    // once.
    EXPECT_THAT(walks::eraseTrailLoops({{0, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 1}}),
                ElementsAre(LayoutPoint{0, 0}, LayoutPoint{1, 0}, LayoutPoint{1, 1}));
    // Points this close count as the same place, and the first one's exact coordinates survive.
    EXPECT_THAT(walks::eraseTrailLoops({{0.4, 0}, {0.2, 0}}), ElementsAre(LayoutPoint{0.4, 0}));
}

}  // namespace
}  // namespace glim::scene
