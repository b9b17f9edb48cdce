// The whole program in this process starting for a new user on a laptop-sized screen, with the
// pinned Claude Code CLI on PATH: what the first-run window says and where it stays.
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Shell/FirstRunProgress.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/desktop/OfficePaneDriver.hpp"

#include <QApplication>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::within;

// Launches the composed program in a prepared home and checks its first-run window against what
// the X server reports, not just what Qt believes. SetUp() lays out the folders and environment, a
// test then writes the state it needs to disk, and start() reads it all when it composes and
// launches the program. From there window() and button() look the widgets up afresh at each call,
// press() acts on them, and texts() reads the page, because the window hides and changes pages
// while events run. Waiting goes through within(), which polls a condition up to a limit.
class FirstRunUnderOpenbox
    : public glim::testing::XvfbTestOver<glim::testing::RealClaudeCodeTest, 1366, 768> {
protected:
    // These paths are built from `home`, which the base class has ready before the members here
    // are initialised. SetUp() makes the folders.
    std::string configurationFolder = home.path("config/glimagents");
    std::string runtime = home.path("run");
    fs::path claudeSettings = fs::path(home.path()) / ".claude" / "settings.json";

    void SetUp() override {
        // The base goes first, since it brings up the session that the next line asks about.
        // Returning early from SetUp() does not stop GoogleTest from running the test body, which
        // is why the tests repeat the same check.
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        prepare({"Bash", {{"command", "true"}, {"description", "Nothing"}}});
        if (unprepared()) return;
        // The pinned CLI is linked under the plain name `claude`, in a folder that stands first on
        // PATH, so a lookup finds it before one installed in /usr/bin.
        const std::string bin = home.path("bin");
        fs::create_directories(bin);
        fs::create_symlink(GLIM_CLAUDE_CLI_PATH, bin + "/claude");
        fs::create_directories(runtime);
        // The XDG base directory specification wants the runtime folder open to its owner alone.
        fs::permissions(runtime, fs::perms::owner_all);
        fs::create_directories(configurationFolder);
        // The environment must be in place before start(), because the program runs in this
        // process and not in a child with variables of its own. Unsetting GLIMAGENTS_CONFIG keeps
        // a value from the caller's shell out of the test.
        variables.set("PATH", bin + ":/usr/bin:/bin")
            .set("TMPDIR", temporary)
            .set("XDG_RUNTIME_DIR", runtime)
            .set("XDG_CONFIG_HOME", home.path("config"))
            .set("GLIMAGENTS_STATE_DIR", configuration().stateDirectoryPath)
            .unset("GLIMAGENTS_CONFIG");
        // An ofstream does not create missing folders, so a test can write settings.json only if
        // its parent is already there.
        fs::create_directories(claudeSettings.parent_path());
    }

    void TearDown() override {
        // A test that returned early never composed a program, so there is nothing to hide or shut
        // down. Otherwise the window is hidden while the delegate that holds it is still running.
        if (!program) return;
        if (FirstRunWindow* shown = window()) shown->hide();
        program->delegate->shutdown();
    }

    // Whatever the launch should find on disk, such as broken settings or saved progress, has to
    // be written before this call.
    void start() {
        program = composeProgram({.resources = GLIM_ART_BUILD_DIR,
                                  .configurationURL = fileLocation(configurationFolder + "/config.json")});
        program->delegate->launch();
    }

    // This test's program's first-run window, while it shows.
    FirstRunWindow* window() const {
        if (!program) return nullptr;
        auto* shown = dynamic_cast<FirstRunWindow*>(program->delegate->firstRunWindow().get());
        // A hidden window counts as none. The tour test relies on this to see the window step
        // aside and come back.
        return shown && shown->isVisible() ? shown : nullptr;
    }

    // The title must match in full, arrows included, and the button must be visible, so one on a
    // page not shown is passed over. Null also stands for no window, which lets callers poll this
    // before the window is there.
    PaneButton* button(const std::string& title) const {
        FirstRunWindow* shown = window();
        if (shown == nullptr) return nullptr;
        for (PaneButton* candidate : shown->findChildren<PaneButton*>()) {
            if (candidate->isVisible() && candidate->text().toStdString() == title) return candidate;
        }
        return nullptr;
    }

    // Clicks the button titled `title` once it can be clicked.
    void press(const std::string& title) const {
        // A fatal failure here ends press() alone and the test body goes on, so callers assert
        // next on what the click should have brought about.
        ASSERT_TRUE(within(10s, [&] { return button(title) && button(title)->isEnabled(); })) << title;
        button(title)->click();
    }

    // Without a window the list is empty and showsTextWith() answers false, so a check that some
    // text is absent means something only after window() has been asserted.
    std::vector<std::string> texts() const {
        FirstRunWindow* shown = window();
        return shown ? shown->pageTexts() : std::vector<std::string>{};
    }

    bool showsTextWith(const std::string& part) const {
        const auto all = texts();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }

    void screenshot(const std::string& name) const {
        const fs::path folder = fs::path(GLIM_SCREENSHOTS_DIR) / "first-run";
        fs::create_directories(folder);
        QApplication::processEvents();
        // Pending events may still add or change rows, so they run first; the layout then gives
        // the rows their places, and the second round of events handles what that caused. The
        // window is looked up again each time because running events can hide it.
        if (FirstRunWindow* shown = window()) shown->layout()->activate();
        QApplication::processEvents();
        if (FirstRunWindow* shown = window())
            glim::testing::saveGrab(*shown, glim::testing::askedSize(*shown), folder / (name + ".png"));
    }

    // Null until start(), which window() and TearDown() test for. As the last member it is
    // destroyed first, while the paths and the home still exist.
    std::unique_ptr<ProgramComposition> program;
};

TEST_F(FirstRunUnderOpenbox, UnreadableClaudeCodeSettingsAreARowStillToSetUpNeverAVerifiedOne) {
    if (!sessionReady() || unprepared()) return;
    // Two objects are opened and neither is closed, so the text breaks off in the middle and
    // cannot be parsed as JSON.
    const std::string malformed = "{\n  \"theme\": \"dark\",\n  \"hooks\": {\n";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the program starts.
    std::ofstream(claudeSettings) << malformed;
    const std::string marker = configurationFolder + "/first-run-complete";
    start();
    ASSERT_TRUE(within(60s, [&] { return window() != nullptr; })) << "no first-run window";
    EXPECT_FALSE(glim::testing::x11::asksForMaximiseButton(*window())) << "a window of a fixed size";
    EXPECT_FALSE(fs::exists(marker)) << "the marker is written only when the window closes";
    EXPECT_FALSE(showsTextWith("verified"));

    press("Get started");
    ASSERT_TRUE(within(10s, [&] { return window()->page() == FirstRunWindow::Page::choose; }));
    // The row can arrive after the page does, so its first sentence is waited for. The advice and
    // the absence of "verified" are then checked at once.
    EXPECT_TRUE(within(10s, [&] { return showsTextWith("Claude Code’s settings file could not be read."); }));
    // The home folder reads as ~ here as on the review page.
    EXPECT_TRUE(
        showsTextWith("Left ~/.claude/settings.json unchanged. Check that the file is a valid JSON object, "
                      "then retry setup."))
        << "the row names the file and the fix";
    EXPECT_FALSE(showsTextWith("verified"));
    screenshot("first-run-unreadable-settings");
    // The program may neither repair nor reformat a file that it could not read.
    EXPECT_EQ(glim::testing::contents(claudeSettings.string()), malformed) << "the file stays byte for byte";
    EXPECT_FALSE(fs::exists(marker));
}

// The window opens in the middle of the screen at the size it shows with, framed by the window
// manager: as far from the left edge of the free area as from the right, and its top and bottom
// as far from the free area's except for the title bar.
TEST_F(FirstRunUnderOpenbox, TheWindowOpensInTheMiddleOfTheScreen) {
    if (!sessionReady() || unprepared()) return;
    start();
    ASSERT_TRUE(within(60s, [&] { return window() != nullptr; })) << "no first-run window";
    FirstRunWindow& shown = *window();
    // Until there is a frame, the frame's corner and the content's corner are the same point.
    // Measuring then would give a border and a title bar of zero.
    ASSERT_TRUE(within(10s, [&] {
        return glim::testing::x11::frameOnScreen(shown) != glim::testing::x11::onScreen(shown);
    })) << "the window manager never framed the window";
    const QPoint content = glim::testing::x11::onScreen(shown);
    const QPoint frame = glim::testing::x11::frameOnScreen(shown);
    const QRect area = shown.screen()->availableGeometry();
    const int border = content.x() - frame.x();
    const int titleBar = content.y() - frame.y();
    const int left = frame.x() - area.left();
    // QRect::right() is the last column inside the area, so 1 is added to get the edge: 1365 + 1 =
    // 1366 on this screen. The right border is taken to be as wide as the left one.
    const int right = area.right() + 1 - (content.x() + shown.width() + border);
    // Placed before the window manager framed it, the window is centred without its frame's border.
    EXPECT_LE(std::abs(left - right), 2 * border + 1)
        << "the frame stands " << left << " from the left and " << right << " from the right, "
        << shown.width() << " wide";
    const int above = frame.y() - area.top();
    const int below = area.bottom() + 1 - (content.y() + shown.height() + border);
    // The slack is what the frame adds after centring. With 768 free, a content height of 500, a
    // title bar of 20 and a border of 1, above is 134 and below is 768 - (134 + 20 + 500 + 1) =
    // 113; they differ by 21, title bar plus border. The last 1 allows for an odd remainder.
    EXPECT_LE(std::abs(above - below), titleBar + border + 1)
        << "the frame stands " << above << " below the top and " << below << " above the bottom, "
        << shown.height() << " high";
    screenshot("first-run-centred-1366x768");
}

// Every corner of the window's frame lies on the screen's free area.
bool onScreen(const QWidget& shown) {
    // Touching the area's edge still counts as inside. Unlike x11::onScreen(), this goes by Qt's
    // own account of the frame.
    const QRect area = shown.screen()->availableGeometry();
    return area.contains(shown.frameGeometry());
}

TEST_F(FirstRunUnderOpenbox, WithWhatChangesOpenTheWindowStaysOnALaptopScreen) {
    if (!sessionReady() || unprepared()) return;
    start();
    ASSERT_TRUE(within(60s, [&] { return window() != nullptr; })) << "no first-run window";
    press("Get started");
    ASSERT_TRUE(within(10s, [&] { return button("What changes? ▾") != nullptr; }))
        << "Claude Code is not offered";
    press("What changes? ▾");
    ASSERT_TRUE(within(10s, [&] { return button("Hide changes ▴") != nullptr; }));
    // A small window would fit the screen whatever it showed, so the height must also pass 500.
    // Both are polled together because growing and moving reach the server as separate steps.
    EXPECT_TRUE(within(10s, [&] { return onScreen(*window()) && window()->frameGeometry().height() > 500; }))
        << "the window " << window()->frameGeometry().y() << " + " << window()->frameGeometry().height()
        << " reaches past the screen's free area of " << window()->screen()->availableGeometry().height();
    screenshot("first-run-what-changes-1366x768");
}

// The Skip button of the tour's speech bubble, once the guide speaks.
PaneButton* tourSkip() {
    // The bubble belongs to a top-level window of its own, not to the first-run window, so
    // button() cannot find it. The window title and the accessible name identify it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowTitle() != QStringLiteral("Office tour")) continue;
        for (PaneButton* candidate : top->findChildren<PaneButton*>()) {
            if (candidate->isVisible() && candidate->accessibleName() == QStringLiteral("Skip tutorial"))
                return candidate;
        }
    }
    return nullptr;
}

// Resumed with Claude Code's hooks in place, the window opens on the review page, which offers the
// tour: this process has no helper beside it to set anything up with.
TEST_F(FirstRunUnderOpenbox, AfterEachOfTwoToursTheWindowStandsWhereItStoodBefore) {
    if (!sessionReady() || unprepared()) return;
    // Both the hooks and the saved progress must be there before start(), which decides on the
    // opening page from them.
    glim::testing::installHooks(*claude::ClaudeCodeAdapter::make(configuration(), {}));
    ASSERT_EQ(FirstRunProgress(configurationFolder).save(std::set<HarnessID>{HarnessID{"claude-code"}}),
              std::nullopt);
    start();
    ASSERT_TRUE(within(60s, [&] { return window() != nullptr; })) << "no first-run window";
    ASSERT_TRUE(within(60s, [&] { return button("Try tutorial") != nullptr; })) << "no tour offered";
    // Where the user moved it, not where it opened, once the server has it there.
    const QPoint moved = window()->pos() + QPoint(-150, -60);
    // The shift takes the window off the centre, so one that merely opened centred again after a
    // tour would fail.
    window()->move(moved);
    // geometry() leaves the frame out while pos() includes it, so geometry() is the one to compare
    // with the content's place on the server.
    const auto serverAgrees = [&] {
        return glim::testing::x11::onScreen(*window()) == window()->geometry().topLeft();
    };
    ASSERT_TRUE(within(10s, [&] { return window()->pos() == moved && serverAgrees(); }));
    const QPoint placed = glim::testing::x11::onScreen(*window());
    ASSERT_TRUE(within(10s, [&] { return glim::testing::x11::frameOnScreen(*window()) != placed; }))
        << "the window manager never framed the window";
    const QPoint frame = glim::testing::x11::frameOnScreen(*window());
    // The button is called "Try tutorial" before the first tour and "Replay tour" after it. The
    // second round would show an error that adds up, such as the window slipping by a title bar at
    // each return.
    for (const char* tour : {"Try tutorial", "Replay tour"}) {
        SCOPED_TRACE(tour);
        press(tour);
        ASSERT_TRUE(within(60s, [&] { return window() == nullptr; })) << "the window stayed during the tour";
        ASSERT_TRUE(within(60s, [&] { return tourSkip() != nullptr; })) << "the guide never spoke";
        tourSkip()->click();
        ASSERT_TRUE(within(60s, [&] { return window() != nullptr && button("Replay tour") != nullptr; }))
            << "the window did not come back after the tour";
        // The server's position and Qt's must both be right, since a stale value in Qt would
        // misplace the next move.
        EXPECT_TRUE(
            within(10s, [&] { return glim::testing::x11::onScreen(*window()) == placed && serverAgrees(); }))
            << "the server has the window at (" << glim::testing::x11::onScreen(*window()).x() << ", "
            << glim::testing::x11::onScreen(*window()).y() << "), not at (" << placed.x() << ", "
            << placed.y() << ")";
        // The window manager announces the frame's extents after the window maps.
        EXPECT_TRUE(within(10s, [&] { return glim::testing::x11::frameOnScreen(*window()) == frame; }))
            << "the frame is at (" << glim::testing::x11::frameOnScreen(*window()).x() << ", "
            << glim::testing::x11::frameOnScreen(*window()).y() << "), not at (" << frame.x() << ", "
            << frame.y() << ")";
        EXPECT_TRUE(onScreen(*window()));
    }
    screenshot("first-run-after-two-tours-1366x768");
}

}  // namespace
}  // namespace glim::app
