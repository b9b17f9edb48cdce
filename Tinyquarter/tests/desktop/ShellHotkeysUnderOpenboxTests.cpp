// The shell's global hot keys on a real X server: dropped while the settings record a shortcut,
// registered again when recording ends, and left off while monitoring is paused.
#include "GlimTesting/XvfbSession.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace glim::app {
namespace {

using testing::pumpUntil;

class ShellHotkeysUnderOpenbox : public testing::ShellTest {
protected:
    static void SetUpTestSuite() {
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
        ASSERT_TRUE(session_ != nullptr && session_->ready()) << "Xvfb with openbox did not start";
    }

    bool bothRegistered(const AppDelegate& shell) const { return shell.hudHotkey() && shell.officeHotkey(); }
    bool noneRegistered(const AppDelegate& shell) const { return !shell.hudHotkey() && !shell.officeHotkey(); }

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

TEST_F(ShellHotkeysUnderOpenbox, RecordingThatEndsWhilePausedRegistersNothing) {
    AppDelegate& shell = started({});
    SettingsContext context = shell.makeSettingsContext();
    context.onHotkeyRecording(true);
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    context.onHotkeyRecording(false);
    EXPECT_TRUE(noneRegistered(shell));
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    EXPECT_TRUE(bothRegistered(shell));
}

}  // namespace
}  // namespace glim::app
