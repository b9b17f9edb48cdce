/*
 * Tests where a popover goes relative to a tray icon, or to the pointer when there is no icon. The
 * first two tests check the pure geometry of Popover::placement and Popover::room, which have to
 * agree: room is the height placement grants before cutting. The last one shows a real popover and
 * lets Qt's layout resize it, checking that the edge facing the icon stays put.
 */
#include "GlimDesktop/Floating/Popover.hpp"

#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(Popover, DropsFromItsAnchorAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect available(0, 28, 1920, 1052);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint pointer;
        QRect available;
        QRect placed;
        QSize size = QSize(300, 400);
    };
    // The gap to the anchor is 4 pixels. Under the first icon the top is 3 + 22 + 4 = 29, and the
    // left is 1510 - 150 = 1360, since QRect::center rounds 1510.5 down. Above the bottom icon the
    // top is 1055 - 4 - 400 = 651. Near a side edge the left is clamped, as in 1920 - 300 = 1620.
    // A popover that is too tall loses height at the far end: from 29 to 300 leaves 271.
    const std::vector<Case> cases = {
        {"centred under a tray icon in a top panel", {1500, 3, 22, 22}, {}, available, {1360, 29, 300, 400}},
        {"above a tray icon in a bottom panel",
         {1500, 1055, 22, 22},
         {},
         {0, 0, 1920, 1052},
         {1360, 651, 300, 400}},
        {"above an icon of a bottom tray that reserves no room",
         {1500, 1058, 22, 22},
         {},
         screen,
         {1360, 654, 300, 400}},
        {"under an icon of a top tray that reserves no room",
         {1500, 1, 22, 22},
         {},
         screen,
         {1360, 27, 300, 400}},
        {"right of an icon in a left tray", {1, 500, 22, 22}, {}, screen, {27, 310, 300, 400}},
        {"left of an icon in a right tray", {1897, 500, 22, 22}, {}, screen, {1593, 310, 300, 400}},
        {"kept off the right edge", {1890, 3, 22, 22}, {}, available, {1620, 29, 300, 400}},
        {"kept off the left edge", {2, 3, 22, 22}, {}, available, {0, 29, 300, 400}},
        {"an icon in the top-right corner drops below it",
         {1897, 1, 22, 22},
         {},
         screen,
         {1620, 27, 300, 400}},
        {"at the pointer without an icon geometry", {}, {800, 10}, available, {650, 28, 300, 400}},
        {"at the pointer low on the screen", {}, {800, 1000}, screen, {650, 596, 300, 400}},
        {"cut at the far edge on a screen too short for it, the icon left clear",
         {1500, 3, 22, 22},
         {},
         {0, 0, 1920, 300},
         {1360, 29, 300, 271}},
        {"taller than the room above a bottom icon: cut at the top, still off the icon",
         {1300, 744, 22, 22},
         {},
         {0, 0, 1366, 768},
         {1066, 0, 300, 740},
         {300, 900}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect placed = Popover::placement(test.size, test.anchor, test.pointer, test.available);
        EXPECT_EQ(placed, test.placed);
    }
}

// The room is what the placement gives before it would cut: content that scrolls within it is
// shown whole, the side beside the icon or pointer kept.
TEST(Popover, HasTheRoomBetweenItsAnchorAndTheFarEdge) {
    const QRect available(0, 28, 1920, 972);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint pointer;
        int room;
    };
    // The available area runs from 28 to 1000, with its middle at 514, which decides whether a
    // pointer gets the popover below or above. A pointer counts as one pixel high, so 197 + 1 + 4
    // = 202 is the top edge. Beside a side tray the icon takes no height away, leaving 972.
    for (const Case& test : {
             Case{"under an icon in a top panel", {1500, 3, 22, 22}, {}, 1000 - 29},
             Case{"above an icon in a bottom panel", {1500, 1002, 22, 22}, {}, 998 - 28},
             Case{"beside an icon in a side tray: the whole height", {1, 500, 22, 22}, {}, 972},
             Case{
                 "below a pointer in the upper half, as from a menu bar's entry", {}, {800, 197}, 1000 - 202},
             Case{"above a pointer in the lower half", {}, {800, 700}, 696 - 28},
         }) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Popover::room(test.anchor, test.pointer, available), test.room);
        // Being 200 over the room forces a cut, while the exact room below must pass uncut, which
        // pins the limit from both sides.
        const QSize tall(300, test.room + 200);
        EXPECT_EQ(Popover::placement(tall, test.anchor, test.pointer, available).height(), test.room)
            << "a taller popover is cut to its room";
        const QSize fitting(300, test.room);
        EXPECT_EQ(Popover::placement(fitting, test.anchor, test.pointer, available).height(), test.room);
    }
}

TEST(Popover, KeepsTheEdgeBesideItsIconWhileItsContentGrowsAndShrinks) {
    testing::qtApplication();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect icon;
        bool bottomEdgeFacesIt;
    };
    const std::vector<Case> cases = {
        {"a tray at the bottom", {available.center().x(), available.bottom() - 22, 22, 22}, true},
        {"a tray at the top", {available.center().x(), available.top() + 1, 22, 22}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Popover popover;
        auto* layout = new QVBoxLayout(&popover);
        layout->setContentsMargins(0, 0, 0, 0);
        // Makes the popover take its content's size whenever that changes, so the loop below
        // resizes the window without calling it directly.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* content = new QWidget;
        content->setFixedSize(300, 120);
        layout->addWidget(content);
        popover.showAt(test.icon);
        // Reads the geometry afresh on each call, so settle can repeat it while events are
        // processed. QRect::bottom() is the last row inside the rectangle, hence the + 1 before
        // comparing with a neighbour's top.
        const auto besideIcon = [&] {
            const QRect placed = popover.geometry();
            const bool touches = test.bottomEdgeFacesIt ? placed.bottom() + 1 == test.icon.top() - 4
                                                        : placed.top() == test.icon.bottom() + 1 + 4;
            return touches && !placed.intersects(test.icon) && available.contains(placed);
        };
        ASSERT_TRUE(testing::settle(besideIcon));
        // Growing, shrinking and growing again. Above a bottom tray the top has to move to keep
        // the bottom edge in place: going from 120 to 400 high lifts it by 280.
        for (const int height : {400, 60, 250}) {
            content->setFixedSize(300, height);
            // Size and position are awaited together, because the new height alone could be seen
            // before the popover has moved back beside its icon.
            EXPECT_TRUE(testing::settle([&] { return popover.height() == height && besideIcon(); }))
                << height << " high: at " << popover.geometry().y() << ", " << popover.height() << " high";
        }
    }
}

}  // namespace
}  // namespace glim::desktop
