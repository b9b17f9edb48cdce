/*
 * Checks when a window's material may be translucent, and how Material::apply switches a real
 * QWidget between a masked opaque look and an unmasked translucent one.
 */
#include "GlimDesktop/Material/Material.hpp"

#include "GlimTesting/QtApplication.hpp"

#include <QWidget>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(Material, TranslucentOnlyOverACompositorWithTransparencyAllowed) {
    struct Case {
        bool compositor;
        bool reduceTransparency;
        bool translucent;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                         Case{false, true, false}})
        EXPECT_EQ(Material::translucent(c.compositor, c.reduceTransparency), c.translucent)
            << c.compositor << c.reduceTransparency;
    EXPECT_EQ(Material::fill(false, true).alpha(), 255) << "opaque without a compositor";
    EXPECT_LT(Material::fill(true, true).alpha(), 255);
}

TEST(Material, OpaqueCutsRoundedCornersThatFollowTheSize) {
    testing::qtApplication();
    EXPECT_FALSE(Material::compositorRunning()) << "no X server under the offscreen platform";
    QWidget window;
    // The last column is 199 and the last row 99, so with radius 12 the point (187, 99) below lies
    // where the bottom edge meets the corner's curve and must survive the cut.
    window.resize(200, 100);
    Material::apply(window, 12, false);
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0))) << "the corner is cut";
    EXPECT_TRUE(window.mask().contains(QPoint(100, 50)));
    EXPECT_TRUE(window.mask().contains(QPoint(199 - 12, 99)));
    // Qt holds back the resize event of a hidden widget until it is shown, so the window has to be
    // visible for the next resize to reach the mask at once. (250, 120) lies outside the old 200
    // by 100 mask.
    window.show();
    window.resize(300, 150);
    EXPECT_TRUE(window.mask().contains(QPoint(250, 120))) << "the mask grows with the window";
    EXPECT_FALSE(window.mask().contains(QPoint(299, 149)));

    Material::apply(window, 12, true);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.mask().isEmpty());
    // Resizing again shows that the mask following the size in opaque mode doesn't return after
    // the switch.
    window.resize(200, 100);
    EXPECT_TRUE(window.mask().isEmpty()) << "a translucent material keeps no mask";
}

}  // namespace
}  // namespace glim::desktop
