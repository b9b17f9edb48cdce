// The shell's global hot keys on a real X server: dropped while the settings record a shortcut,
// registered again when recording ends, released while monitoring is paused and taken again on
// resume.
#include "GlimTesting/XvfbSession.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace glim::app {
namespace {

using testing::pumpUntil;

// The tests share one X server through the static session_, while each starts its own shell with
// started({}). They read the result from hudHotkey() and officeHotkey(), which test false while
// that key is not registered.
class ShellHotkeysUnderOpenbox : public testing::ShellTest {
protected:
    static void SetUpTestSuite() {
        // session_ then stays null, and SetUp skips each test before anything uses it.
        if (glim::testing::XvfbSession::missingTools()) return;
        session_ = new glim::testing::XvfbSession;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        if (const auto missing = glim::testing::XvfbSession::missingTools()) GTEST_SKIP() << *missing;
        // The null check comes first because ready() is called through the pointer; a failed
        // assertion here also keeps the test body from running.
        ASSERT_TRUE(session_ != nullptr && session_->ready()) << "Xvfb with openbox did not start";
    }

    bool bothRegistered(const AppDelegate& shell) const { return shell.hudHotkey() && shell.officeHotkey(); }
    // Not the negation of bothRegistered: with one key held and the other dropped both helpers
    // give false, so a half-finished change fails either check.
    bool noneRegistered(const AppDelegate& shell) const {
        return !shell.hudHotkey() && !shell.officeHotkey();
    }

    static inline glim::testing::XvfbSession* session_ = nullptr;
};

TEST_F(ShellHotkeysUnderOpenbox, RecordingAShortcutDropsBothHotKeysUntilItEnds) {
    AppDelegate& shell = started({});
    ASSERT_TRUE(bothRegistered(shell));
    SettingsContext context = shell.makeSettingsContext();
    context.onHotkeyRecording(true);
    EXPECT_TRUE(noneRegistered(shell));
    context.onHotkeyRecording(false);
    EXPECT_TRUE(bothRegistered(shell));
}

TEST_F(ShellHotkeysUnderOpenbox, PauseReleasesBothGrabsAndResumeTakesThemAgain) {
    AppDelegate& shell = started({});
    ASSERT_TRUE(bothRegistered(shell));
    // Copied before the pause, since afterwards there is no hot key left to ask for its spec.
    const std::vector<desktop::HotkeySpec> keys{shell.hudHotkey()->spec(), shell.officeHotkey()->spec()};
    shell.togglePause();
    // Stopping ends on later turns of the event loop, so the keys are checked only once it is
    // over.
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    EXPECT_TRUE(noneRegistered(shell));
    // A combination still grabbed by this process would be refused here.
    for (const desktop::HotkeySpec& key : keys) {
        // The registration is not kept past this check, which leaves the combination free for the
        // resume below.
        EXPECT_TRUE(desktop::GlobalHotkey::registerKey(key, [] {}))
            << key.display << " stayed grabbed while paused";
    }
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    ASSERT_TRUE(bothRegistered(shell));
    EXPECT_EQ(shell.hudHotkey()->spec(), keys[0]);
    EXPECT_EQ(shell.officeHotkey()->spec(), keys[1]);
}

TEST_F(ShellHotkeysUnderOpenbox, RecordingThatEndsWhilePausedRegistersNothing) {
    AppDelegate& shell = started({});
    SettingsContext context = shell.makeSettingsContext();
    context.onHotkeyRecording(true);
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    // The end of recording alone must not bring the keys back: the pause still holds them off
    // until the resume below.
    context.onHotkeyRecording(false);
    EXPECT_TRUE(noneRegistered(shell));
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    EXPECT_TRUE(bothRegistered(shell));
}

// Openbox keeps Alt+Space for its window menu: the settings learn the stored key is taken.
TEST_F(ShellHotkeysUnderOpenbox, AKeyTheWindowManagerHoldsReadsAsTaken) {
    AppDelegate& shell = started({});
    SettingsContext context = shell.makeSettingsContext();
    ASSERT_TRUE(context.hotkeyRegistered);
    EXPECT_TRUE(context.hotkeyRegistered(Shortcut::hud));
    // "opt" is Alt here. The refused key leaves the hud shortcut with no registration, not with
    // its former one, and the office key stays as it was.
    context.onHotkeyChanged("opt+space");
    EXPECT_FALSE(shell.hudHotkey());
    EXPECT_FALSE(context.hotkeyRegistered(Shortcut::hud));
    EXPECT_TRUE(context.hotkeyRegistered(Shortcut::office));
    // A free combination registers at once, so an earlier refusal does not stick.
    context.onHotkeyChanged("ctrl+opt+k");
    EXPECT_TRUE(shell.hudHotkey());
    EXPECT_TRUE(context.hotkeyRegistered(Shortcut::hud));
}

}  // namespace
}  // namespace glim::app
