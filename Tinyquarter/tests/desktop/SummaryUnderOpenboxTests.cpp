// The summary card and the recovery window under a real X server and window manager, driven
// with xdotool; screenshots after each step are for a person to judge.
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusWindowController.hpp"
#include "Tinyquarter/Summary/SessionSummaryView.hpp"
#include "Tinyquarter/Summary/TokenTableRow.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace glim::app {
namespace {

using glim::testing::keepsHolding;
using glim::testing::settle;
using glim::testing::XvfbSession;

// Each test builds a real widget in its own process, waits for the X server to expose it and for
// its frame to come to rest, and only then sends input. That input leaves through an xdotool
// process and comes back to Qt as ordinary X events, so its effect has to be polled for. An
// expected change is awaited with settle, and an expected absence of change is watched with
// keepsHolding.
void screenshot(const std::string& name) {
    std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
    const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path), "PNG"))
        << path;
}

void clickAt(QPoint global) {
    ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(global.x()),
                                std::to_string(global.y()), "click", "1"}),
              0);
}

// The chord names no window, so it goes to whichever one has the keyboard; a caller waits for its
// window to be active first.
void keys(const char* chord) {
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", chord}), 0);
}

// Until the window manager has framed the window and it has kept its frame's place and size for
// half a second, as it does once the window manager and the window's own placing are done.
bool framedAndAtRest(const QWidget& window) {
    QRect last;
    QElapsedTimer still;
    return settle([&] {
        const QRect frame = window.frameGeometry();
        // A frame equal to the client geometry has no decoration yet, so it counts as movement
        // however long it lasts. The first poll starts the timer, and each change restarts it: a
        // frame that last moves at 300 ms passes at about 800 ms.
        if (frame != last || frame == window.geometry()) {
            last = frame;
            still.start();
            return false;
        }
        return still.elapsed() >= 500;
    });
}

SessionCard card() {
    SessionCard made;
    made.session = {HarnessID{"claude-code"}, "desk"};
    made.harnessName = "Claude Code";
    made.accentHex = "#D97757";
    made.rows = {{"title", "Fix the login form"}, {"state", "working \u00B7 Bash"}};
    // The cache counts stay within input, 7'000 + 1'000 of 10'000 and 70'000 of 80'000, as
    // includesCache calls for.
    made.summary.telemetry = SessionTelemetry{
        .latest =
            TokenUsage{
                .input = 10'000, .output = 500, .cacheRead = 7'000, .cacheWrite = 1'000, .reasoning = 30},
        .session = TokenUsage{.input = 80'000, .output = 4'000, .cacheRead = 70'000, .cacheWrite = 0},
        .inputCounting = InputCounting::includesCache};
    return made;
}

class SummaryUnderOpenbox : public glim::testing::XvfbTest {};

TEST_F(SummaryUnderOpenbox, AClickOnATokenRowHidesItsPartAndOtherRowsChangeNothing) {
    if (!sessionReady()) return;
    SessionSummaryView view;
    view.setWindowTitle("Summary");
    view.setFixedWidth(420);
    int resized = 0;
    // Set before showCard and show, so the later count of 1 covers building, showing and the click
    // together.
    view.onDidResize = [&] { ++resized; };
    view.showCard(card());
    view.move(100, 100);
    view.show();
    ASSERT_TRUE(
        settle([&] { return view.isVisible() && view.windowHandle() && view.windowHandle()->isExposed(); }));
    // The clicks go to where the rows are on the screen, so the window must be where it stays.
    ASSERT_TRUE(framedAndAtRest(view));
    screenshot("summary-card");

    auto* cacheRead = view.findChild<TokenTableRow*>("summaryTokenRow-cache read");
    auto* reasoning = view.findChild<TokenTableRow*>("summaryTokenRow-reasoning");
    ASSERT_TRUE(cacheRead && reasoning);
    // Looked up at each use, so the checks do not depend on the same bar widget surviving a click.
    const auto bar = [&] { return view.findChildren<PixelBarView*>("summaryTokenBar").front(); };
    ASSERT_EQ(bar()->parts().size(), 4u);

    // The label's geometry is in its parent's coordinates, so mapping it through the row is right
    // only while the label is the row's direct child.
    clickAt(cacheRead->mapToGlobal(cacheRead->nameLabel()->geometry().center()));
    ASSERT_TRUE(settle([&] { return !view.hiddenParts().empty(); }));
    EXPECT_EQ(bar()->parts().size(), 3u);
    auto* caption = view.findChild<TextLabel*>("summaryTokenCaption");
    EXPECT_TRUE(caption->text().startsWith("Hiding cache read. ")) << caption->text().toStdString();
    EXPECT_EQ(resized, 1);
    // Hiding a part must update the card in place, not build it again.
    EXPECT_EQ(view.buildCount(), 1);
    screenshot("summary-card-cache-read-hidden");

    clickAt(reasoning->mapToGlobal(reasoning->rect().center()));
    // This already holds before the click arrives, so settle would return at once and prove
    // nothing; it has to stay true for a while.
    EXPECT_TRUE(keepsHolding([&] { return view.hiddenParts().size() == 1 && resized == 1; }));
    EXPECT_EQ(view.buildCount(), 1);
    screenshot("summary-card-reasoning-clicked");
}

TEST_F(SummaryUnderOpenbox, TheRecoveryWindowStaysOnScreenAndClosesOnPlainReturn) {
    if (!sessionReady()) return;
    QWidget parent;
    parent.setWindowTitle("Settings");
    parent.resize(300, 200);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With a width of 300 this leaves about 20 pixels to the right of the parent, so a clearly
    // wider window centred on it would cross the screen's edge unless it is moved back.
    parent.move(screen.right() - 320, 300);
    parent.show();
    ASSERT_TRUE(settle([&] { return parent.windowHandle() && parent.windowHandle()->isExposed(); }));

    RecoveryStatusWindowController window(
        "claude-code:desk waiting · attempt 2/3\n  Usage limit.\npi: available\n");
    int closes = 0;
    window.onClose = [&] { ++closes; };
    window.present(&parent);
    ASSERT_TRUE(settle([&] {
        return window.windowHandle() && window.windowHandle()->isExposed() && window.isActiveWindow();
    }));
    ASSERT_TRUE(framedAndAtRest(window));
    // The frame includes the title bar and borders, so the decorations must fit on the screen too.
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(frame.right(), screen.right());
    screenshot("recovery-window");

    // Sent while the window is still open, since the plain Return that follows closes it.
    keys("shift+Return");
    EXPECT_TRUE(keepsHolding([&] { return window.isVisible() && closes == 0; }));
    keys("Return");
    ASSERT_TRUE(settle([&] { return !window.isVisible(); }));
    EXPECT_EQ(closes, 1);
    screenshot("recovery-window-closed");
}

}  // namespace
}  // namespace glim::app
