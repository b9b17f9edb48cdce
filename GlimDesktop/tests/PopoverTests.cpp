#include "GlimDesktop/Floating/Popover.hpp"

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(Popover, DropsFromItsAnchorAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect available(0, 28, 1920, 1052);
    const QSize size(300, 400);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint pointer;
        QRect available;
        QPoint origin;
    };
    const std::vector<Case> cases = {
        {"centred under a tray icon in a top panel", {1500, 3, 22, 22}, {}, available, {1360, 29}},
        {"above a tray icon in a bottom panel", {1500, 1055, 22, 22}, {}, {0, 0, 1920, 1052}, {1360, 651}},
        {"kept off the right edge", {1890, 3, 22, 22}, {}, available, {1620, 29}},
        {"kept off the left edge", {2, 3, 22, 22}, {}, available, {0, 29}},
        {"at the pointer without an icon geometry", {}, {800, 10}, available, {650, 28}},
        {"at the pointer low on the screen", {}, {800, 1000}, screen, {650, 596}},
        {"pinned to the top of a screen too short for it", {1500, 3, 22, 22}, {}, {0, 0, 1920, 300}, {1360, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect placed = Popover::placement(size, test.anchor, test.pointer, test.available);
        EXPECT_EQ(placed.size(), size);
        EXPECT_EQ(placed.topLeft(), test.origin);
    }
}

}  // namespace
}  // namespace glim::desktop
