/*
 * Checks the frames that nodes report in their parent and in the scene, the cells of tile maps,
 * and the rules of the node tree. A frame comes from a node's size, anchor, scale and position,
 * and the parents' transforms then carry it into the scene. The tree tests follow shared
 * ownership: a parent keeps its children alive, a child has one parent at a time, and a refused
 * call throws.
 */
#include "GlimSceneGraph/Nodes/RoundedRectNode.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace glim::sg {
namespace {

std::shared_ptr<SpriteNode> sprite(Size size, Point anchor, Point position) {
    auto node = std::make_shared<SpriteNode>(Colour::white(), size);
    node->setAnchorPoint(anchor);
    node->setPosition(position);
    return node;
}

TEST(NodeFrameTest, FramesInParentAndScene) {
    const auto parent = std::make_shared<Node>();
    parent->setPosition({100, 50});
    parent->setXScale(2);
    // The parent doubles x and moves by (100, 50). A sprite 16 wide, anchored at its middle at x =
    // 10, covers 2 to 18 in the parent and 104 to 136 in the scene. Mirrored about its left edge
    // it covers −6 to 10 instead, which becomes 88 to 120.
    const struct {
        const char* name;
        std::shared_ptr<SpriteNode> node;
        double xScale;
        Rect frame;
        Rect inScene;
    } cases[] = {
        {"standing on its feet",
         sprite({16, 32}, {0.5, 0}, {10, 20}),
         1,
         {{2, 20}, {16, 32}},
         {{104, 70}, {32, 32}}},
        {"mirrored about a centred anchor",
         sprite({16, 32}, {0.5, 0}, {10, 20}),
         -1,
         {{2, 20}, {16, 32}},
         {{104, 70}, {32, 32}}},
        {"mirrored about its left edge",
         sprite({16, 32}, {0, 0}, {10, 20}),
         -1,
         {{-6, 20}, {16, 32}},
         {{88, 70}, {32, 32}}},
        {"centred", sprite({4, 2}, {0.5, 0.5}, {0, 0}), 1, {{-2, -1}, {4, 2}}, {{96, 49}, {8, 2}}},
    };
    for (const auto& row : cases) {
        row.node->setXScale(row.xScale);
        parent->addChild(row.node);
        EXPECT_EQ(row.node->frame(), row.frame) << row.name;
        EXPECT_EQ(row.node->frameInScene(), row.inScene) << row.name;
    }
}

TEST(NodeFrameTest, ShapesAndMapsAndPlainNodes) {
    Node plain;
    plain.setPosition({3, 4});
    // A node without content of its own has an empty frame at its position.
    EXPECT_EQ(plain.frame(), (Rect{{3, 4}, {0, 0}}));

    RoundedRectNode shape({{-5, -2}, {10, 4}}, 1.5);
    shape.setLineWidth(0.5);
    shape.setPosition({20, 20});
    // The outline is centred on the edge, so half its width, 0.25, is added on each side: 20 − 5 −
    // 0.25 = 14.75, and the width grows from 10 to 10.5.
    EXPECT_EQ(shape.frame(), (Rect{{14.75, 17.75}, {10.5, 4.5}}));

    TileMapNode map(TileSet{}, 3, 2, {16, 16});
    map.setAnchorPoint({0, 0});
    EXPECT_EQ(map.frame(), (Rect{{0, 0}, {48, 32}}));
}

TEST(TileMapTest, CellsCountRowsFromTheBottomAndRefuseOutsiders) {
    const TileGroup floor{"floor", Texture(), {16, 16}};
    TileMapNode map(TileSet{{floor}, Size{16, 16}}, 3, 2, {16, 16});
    // Column first, then row, both from 0, so (2, 1) is the last cell of a map of 3 × 2 and column
    // 3 is already outside.
    map.setTileGroup(&floor, 2, 1);
    EXPECT_EQ(map.tileGroup(2, 1), floor);
    EXPECT_FALSE(map.tileGroup(0, 0).has_value());
    // A null group empties the cell.
    map.setTileGroup(nullptr, 2, 1);
    EXPECT_FALSE(map.tileGroup(2, 1).has_value());
    EXPECT_THROW(map.setTileGroup(&floor, 3, 0), std::out_of_range);
    EXPECT_THROW(map.setTileGroup(&floor, 0, -1), std::out_of_range);
    EXPECT_THROW(TileMapNode(TileSet{}, -1, 2, {16, 16}), std::invalid_argument);
}

TEST(NodeTreeTest, AddingMovesARemovingFrees) {
    Scene scene({10, 10});
    const auto first = std::make_shared<Node>();
    const auto second = std::make_shared<Node>();
    const auto child = std::make_shared<Node>();
    child->setName("child");
    scene.addChild(first);
    scene.addChild(second);
    first->addChild(child);
    EXPECT_EQ(child->scene(), &scene);
    EXPECT_EQ(first->childNamed("child"), child);
    // Adding the child elsewhere takes it from its first parent; no removal is needed before.
    second->addChild(child);
    EXPECT_TRUE(first->children().empty());
    EXPECT_EQ(child->parent(), second.get());
    // The child goes out of the scene along with its parent, though it remains that parent's
    // child.
    second->removeFromParent();
    EXPECT_EQ(child->scene(), nullptr);
    EXPECT_EQ(scene.children().size(), 1u);
    // The first node no longer holds the child, so emptying it must leave the second node's child
    // alone.
    first->removeAllChildren();
    EXPECT_EQ(second->children().size(), 1u);
}

// The children left keep their order (it is the drawing order of equal z), the ones taken
// out lose their parent, and one whose only owner was the parent is freed.
TEST(NodeTreeTest, RemovingManyChildrenKeepsTheOthersInOrder) {
    Scene scene({10, 10});
    std::vector<std::shared_ptr<Node>> children;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        children.push_back(std::make_shared<Node>());
        children.back()->setName(name);
        scene.addChild(children.back());
    }
    const std::weak_ptr<Node> released = children[4];
    // Drops the test's own pointer to "e", leaving the scene as its only owner; the weak pointer
    // then shows whether removal frees it.
    children[4].reset();
    scene.removeChildren([](const Node& node) { return node.name() != "a" && node.name() != "c"; });
    std::vector<std::string> left;
    for (const auto& child : scene.children()) left.push_back(child->name());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(children[1]->parent(), nullptr);
    EXPECT_EQ(children[3]->scene(), nullptr);
    EXPECT_EQ(children[2]->parent(), &scene);
    EXPECT_TRUE(released.expired());
}

TEST(NodeTreeTest, CyclesNullsAndScenesAreRefused) {
    Scene scene({10, 10});
    const auto parent = std::make_shared<Node>();
    const auto child = std::make_shared<Node>();
    parent->addChild(child);
    // The parent would become its own grandchild.
    EXPECT_THROW(child->addChild(parent), std::invalid_argument);
    EXPECT_THROW(parent->addChild(nullptr), std::invalid_argument);
    // A scene is a root and cannot be a child.
    EXPECT_THROW(parent->addChild(std::make_shared<Scene>(Size{1, 1})), std::invalid_argument);
    // The refused calls left the tree as it was.
    EXPECT_EQ(child->parent(), parent.get());
}

}  // namespace
}  // namespace glim::sg
