/*
 * Checks that a FloatingPanel floats without taking focus, and that key input can be switched on
 * and off while it stays on screen.
 */
#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include "GlimTesting/QtApplication.hpp"

#include <QWindow>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(FloatingPanel, FloatsWithoutFocusUntilItAcceptsKeys) {
    testing::qtApplication();
    FloatingPanel panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    // Window types share bits, so the whole type field is compared rather than one flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_FALSE(panel.acceptsKey());

    panel.resize(200, 40);
    panel.show();
    // The native window exists only once the panel is shown; the focus flag is read from it
    // because that is what the window system goes by.
    ASSERT_NE(panel.windowHandle(), nullptr);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    panel.setAcceptsKey(true);
    EXPECT_TRUE(panel.acceptsKey());
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.isVisible()) << "taking keys must not remap the panel";
    panel.makeKey();

    // Switching back must restore the flag, again without hiding the panel.
    panel.setAcceptsKey(false);
    EXPECT_FALSE(panel.acceptsKey());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.isVisible());
}

}  // namespace
}  // namespace glim::desktop
