/*
 * Checks that hit testing and drawing agree on one order of nodes: z added up along the parents
 * decides first, and among equals the node later in the tree is in front. Hits are listed front
 * first, while drawing goes from back to front. Coloured squares with names serve both kinds of
 * test, compared as lists of names or as small pictures.
 */
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/tests/Bitmap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::sg {
namespace {

using testing::bitmap;
using testing::difference;

// Anchored at its lower left corner, so a square at (0, 0) covers 0 to 2 on both axes, without the
// upper edges.
std::shared_ptr<SpriteNode> square(const std::string& name, Colour colour, Point position, double z = 0) {
    auto node = std::make_shared<SpriteNode>(colour, Size{2, 2});
    node->setName(name);
    node->setAnchorPoint({0, 0});
    node->setPosition(position);
    node->setZPosition(z);
    return node;
}

std::vector<std::string> namesAt(const Scene& scene, Point point) {
    std::vector<std::string> names;
    for (const auto& node : scene.nodesAt(point)) names.push_back(node->name());
    return names;
}

using Names = std::vector<std::string>;

TEST(HitOrderTest, FrontFirstByZThenReverseTreeOrder) {
    Scene scene({10, 10});
    scene.addChild(square("first", Colour::white(), {0, 0}));
    scene.addChild(square("tie", Colour::white(), {0, 0}));
    scene.addChild(square("behind", Colour::white(), {0, 0}, -1));
    const auto parent = square("parent", Colour::white(), {0, 0}, 2);
    // z adds up: 2 − 4 puts the child behind everything, though it comes after its parent.
    parent->addChild(square("child behind", Colour::white(), {0, 0}, -4));
    parent->addChild(square("child", Colour::white(), {0, 0}));
    scene.addChild(parent);
    // The sums of z are 2 for "child" and "parent", 0 for "tie" and "first", −1 for "behind" and
    // −2 for "child behind". Ties go to the later node, so a child with z 0 comes before its
    // parent.
    EXPECT_EQ(namesAt(scene, {1, 1}), (Names{"child", "parent", "tie", "first", "behind", "child behind"}));
}

TEST(HitOrderTest, HiddenSkippedClearCountedEdgesHalfOpen) {
    Scene scene({10, 10});
    const auto hidden = square("hidden", Colour::white(), {0, 0});
    // Hiding covers the whole subtree: the child is not hidden itself, yet it is not hit either.
    // Alpha 0 is different: the node draws nothing but still counts as a hit.
    hidden->setHidden(true);
    hidden->addChild(square("under hidden", Colour::white(), {0, 0}));
    scene.addChild(hidden);
    const auto clear = square("clear", Colour::white(), {0, 0});
    clear->setAlpha(0);
    scene.addChild(clear);
    EXPECT_EQ(namesAt(scene, {0, 0}), (Names{"clear"}));
    EXPECT_EQ(namesAt(scene, {1.99, 1.99}), (Names{"clear"}));
    EXPECT_TRUE(namesAt(scene, {2, 1}).empty());
    EXPECT_TRUE(namesAt(scene, {1, 2}).empty());
}

TEST(HitOrderTest, MirroredAndScaledFrames) {
    Scene scene({20, 20});
    const auto mirrored = square("mirrored", Colour::white(), {10, 0});
    // Turns the square over its left edge, so it covers x from 8 to 10, and 10.5, inside it
    // before, now misses.
    mirrored->setXScale(-1);
    scene.addChild(mirrored);
    const auto scaled = std::make_shared<Node>();
    scaled->setPosition({12, 0});
    scaled->setXScale(3);
    scaled->setYScale(2);
    scaled->addChild(square("scaled", Colour::white(), {0, 0}));
    scene.addChild(scaled);
    EXPECT_EQ(namesAt(scene, {8.5, 1}), (Names{"mirrored"}));
    EXPECT_TRUE(namesAt(scene, {10.5, 1}).empty());
    // The parent's scale and position stretch the square to 12–18 across and 0–4 up; x = 18 is the
    // open edge.
    EXPECT_EQ(namesAt(scene, {17.5, 3.5}), (Names{"scaled"}));
    EXPECT_TRUE(namesAt(scene, {18, 1}).empty());
}

TEST(DrawOrderTest, LaterAndHigherDrawOnTopAndHiddenOrClearDrawNothing) {
    Scene scene({4, 2});
    scene.addChild(square("red", Colour::rgb(255, 0, 0), {0, 0}));
    scene.addChild(square("green ties and wins", Colour::rgb(0, 255, 0), {0, 0}));
    // Added before yellow but with a higher z, so blue must win against the tree order.
    scene.addChild(square("blue on top", Colour::rgb(0, 0, 255), {2, 0}, 1));
    scene.addChild(square("yellow under", Colour::rgb(255, 255, 0), {2, 0}));
    const auto hidden = square("hidden", Colour::white(), {0, 0}, 5);
    hidden->setHidden(true);
    scene.addChild(hidden);
    const auto clear = square("clear", Colour::white(), {2, 0}, 5);
    clear->setAlpha(0);
    scene.addChild(clear);
    EXPECT_EQ(difference(scene.renderImage(1), bitmap({"GGBB", "GGBB"})), "");
}

TEST(DrawOrderTest, AlphaMultipliesIntoChildren) {
    Scene scene({1, 1});
    const auto parent = std::make_shared<Node>();
    parent->setAlpha(0.5);
    const auto child = square("child", Colour::white(), {0, 0});
    child->setAlpha(0.5);
    parent->addChild(child);
    scene.addChild(parent);
    const QRgb pixel = scene.renderImage(1).pixel(0, 0);
    // Alpha 0.5 × 0.5 = 0.25 of white over black gives 255 × 0.25 ≈ 64; the tolerance leaves room
    // for rounding. The background is opaque, so the pixel's own alpha stays 255.
    EXPECT_NEAR(qRed(pixel), 64, 2);
    EXPECT_EQ(qAlpha(pixel), 255);
}

}  // namespace
}  // namespace glim::sg
