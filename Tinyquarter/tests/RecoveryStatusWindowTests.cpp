/*
 * Checks the window that shows the recovery history: where it is placed, which keys close it and
 * how it presents its text. The placement is a pure calculation and is tested with plain
 * rectangles, then once more through present, which applies it to the window. The window tests
 * send key events straight to the text field and count the calls of onClose.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusWindowController.hpp"
#include "Tinyquarter/Recovery/RecoveryWindowPlacement.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <string>

namespace glim::app {
namespace {

TEST(RecoveryWindowPlacement, SizesToTheAreaAndStaysInsideIt) {
    struct Case {
        const char* name;
        sg::Rect area;
        sg::Rect parent;
        RecoveryWindowPlacement expected;
    };
    // The expected values are the content size, the minimum size and the origin. The window is
    // centred on the parent, then pushed into the area: a parent with its centre at (1900, 550)
    // gives x 1900 - 300 = 1600, which is cut to 1920 - 600 = 1320, and y 550 - 210 = 340. When
    // the area is smaller than the window, the window starts at the area's own origin.
    const Case cases[] = {
        {"800 x 500", {{0, 0}, {800, 500}}, {{200, 100}, {400, 300}}, {{600, 404}, {360, 220}, {100, 48}}},
        {"250 x 200", {{0, 0}, {250, 200}}, {{0, 0}, {250, 200}}, {{240, 160}, {240, 160}, {5, 20}}},
        {"parent near the right edge",
         {{0, 0}, {1920, 1080}},
         {{1800, 500}, {200, 100}},
         {{600, 420}, {360, 220}, {1320, 340}}},
        {"parent below the area",
         {{100, 50}, {1000, 700}},
         {{0, -400}, {100, 100}},
         {{600, 420}, {360, 220}, {100, 50}}},
        {"area smaller than the window",
         {{10, 10}, {100, 100}},
         {{0, 0}, {50, 50}},
         {{240, 160}, {240, 160}, {10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecoveryWindowPlacement::compute(c.area, c.parent, {0, 0}), c.expected);
    }
    // The frame counts towards the width: with 8 on each side of the origin's sum, the origin
    // moves from 1320 to 1312 so that the right border ends exactly at 1920.
    const auto framed =
        RecoveryWindowPlacement::compute(sg::Rect{{0, 0}, {1920, 1080}}, {{1800, 500}, {200, 100}}, {8, 30});
    EXPECT_DOUBLE_EQ(framed.origin.x + 600 + 8, 1920);
    // Without a known area nothing limits the window, and it gets its preferred size.
    const auto fallback = RecoveryWindowPlacement::compute(std::nullopt, {{0, 0}, {0, 0}}, {0, 0});
    EXPECT_EQ(fallback.content, (sg::Size{600, 420}));
}

class RecoveryStatusWindowTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
};

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    // sendEvent delivers before it returns, so the event can live on the stack and the caller can
    // check the result at once.
    QApplication::sendEvent(target, &down);
}

TEST_F(RecoveryStatusWindowTest, DismissingKeysCloseOnlyWithoutModifiers) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Keypad Enter arrives with the keypad modifier set, so that one must not count as a modifier;
    // the others keep the window open.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, false},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, false},
        {"Super+Escape", Qt::Key_Escape, Qt::MetaModifier, false},
        {"Space", Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryStatusWindowController window("claude-code:s1 waiting\n  Auto-retry in 1:05");
        int closes = 0;
        window.onClose = [&] { ++closes; };
        window.present(nullptr, QRectF(0, 0, 800, 500));
        // The key goes to the text field, because that is where it lands while someone reads. The
        // window has to catch it from there.
        press(window.history(), c.key, c.modifiers);
        EXPECT_EQ(window.isVisible(), !c.closes);
        EXPECT_EQ(closes, c.closes ? 1 : 0);
        // After a key has closed the window, this click must not report a second close. In the
        // cases where the key did nothing, it is the click that gives the single call.
        window.closeButton()->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(RecoveryStatusWindowTest, SizesToTheAreaAndReadsFromTheTopAgain) {
    RecoveryStatusWindowController window("");
    window.present(nullptr, QRectF(0, 0, 800, 500));
    EXPECT_EQ(window.size(), QSize(600, 404));
    EXPECT_EQ(window.minimumSize(), QSize(360, 220));
    window.close();
    // Presenting again has to lower the minimum size too: Qt would not let the window shrink to
    // 240 while its minimum width was still 360.
    window.present(nullptr, QRectF(0, 0, 250, 200));
    EXPECT_EQ(window.size(), QSize(240, 160));
    EXPECT_EQ(window.minimumSize(), QSize(240, 160));

    std::string text;
    for (int i = 0; i < 200; ++i) text += "job " + std::to_string(i) + " <b>waiting</b>\n";
    window.setHistory(text);
    window.history()->verticalScrollBar()->setValue(window.history()->verticalScrollBar()->maximum());
    // The same text is set a second time from the bottom of the scroll range, so the return to the
    // top must happen even when the content has not changed.
    window.setHistory(text);
    EXPECT_EQ(window.history()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(window.history()->textCursor().position(), 0);
    // The tags have to survive as typed, which shows that the history is treated as plain text.
    EXPECT_TRUE(window.history()->toPlainText().startsWith("job 0 <b>waiting</b>"));
    EXPECT_TRUE(window.history()->isReadOnly());
}

TEST_F(RecoveryStatusWindowTest, PicturesOfTheWindow) {
    for (bool dark : {false, true}) {
        RecoveryStatusWindowController window(
            "claude-code:4f1c… waiting · due 14:05 · attempt 2/3\n  Usage limit. Next send attempt: Jan 5, "
            "2027, 2:05:09 PM.\n"
            "pi: available\ncodex: no verified connection\n");
        window.resize(600, 420);
        testing::writePicture(window, "recovery", "recovery-window", dark);
    }
}

}  // namespace
}  // namespace glim::app
