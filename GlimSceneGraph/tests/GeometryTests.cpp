/*
 * Checks which edges belong to a rectangle and how transforms mirror and combine.
 */
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "GlimSceneGraph/Geometry/Transform.hpp"

#include <gtest/gtest.h>

namespace glim::sg {
namespace {

TEST(RectTest, ContainsIsHalfOpen) {
    const Rect rect{{2, 3}, {4, 5}};
    EXPECT_TRUE(rect.contains({2, 3}));
    EXPECT_TRUE(rect.contains({5.999, 7.999}));
    EXPECT_FALSE(rect.contains({6, 4}));
    EXPECT_FALSE(rect.contains({3, 8}));
    EXPECT_FALSE(rect.contains({1.999, 4}));
    EXPECT_FALSE((Rect{{2, 3}, {0, 5}}).contains({2, 4}));
}

TEST(TransformTest, MirroringKeepsRectanglesPositive) {
    // Scales x by −1 and y by 2, then moves by 10: x from −2 to 2 lands on 12 to 8, so the corners
    // must swap to keep the width positive.
    const Transform mirror{-1, 2, 10, 0};
    EXPECT_EQ(mirror.apply(Rect{{-2, 0}, {4, 3}}), (Rect{{8, 0}, {4, 6}}));
    const Transform parent{2, 2, 100, 50};
    // The argument is applied first: (1, 1) goes to (9, 2), then to (118, 54).
    const Transform combined = parent.after(mirror);
    EXPECT_EQ(combined.apply(Point{1, 1}), parent.apply(mirror.apply(Point{1, 1})));
}

}  // namespace
}  // namespace glim::sg
