/*
 * Sends synthetic key strokes to the shared X server and counts the callbacks GlobalHotkey runs
 * for them. A registration lasts as long as the returned object, so each test keeps that object
 * alive while it types. Callbacks need the Qt event loop, which runs here only inside pumpUntil
 * and settle.
 */
#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "X11Session.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace glim::desktop {
namespace {

using testing::X11Session;

// The text must be one that parse accepts, because the result is dereferenced without a check.
HotkeySpec spec(const char* text) {
    return *HotkeySpec::parse(text);
}

// Runs the events until `done` or for at most `limit`.
template <class Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit = glim::testing::desktopPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets every event already on its way arrive, so a count that should stay put is seen to.
void settle() {
    QCoreApplication::processEvents();
    // The condition never holds, so this pumps events for the full 300 ms and its false result is
    // expected.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
}

class GlobalHotkeyX11Test : public ::testing::Test {
protected:
    // The first call sets DISPLAY and creates the QGuiApplication, both of which must exist before
    // a test registers a key or runs xdotool.
    GlobalHotkeyX11Test() { X11Session::shared(); }
};

TEST_F(GlobalHotkeyX11Test, eachPressRunsItsOwnHotKeyOnce) {
    int hud = 0;
    int office = 0;
    auto first = GlobalHotkey::registerKey(spec("ctrl+opt+space"), [&] { ++hud; });
    auto second = GlobalHotkey::registerKey(spec("ctrl+opt+shift+space"), [&] { ++office; });
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    X11Session::xdotool("key ctrl+alt+space");
    // Waiting for the exact count also catches doubles: a press counted twice in one round of
    // events jumps from 0 to 2, and the wait times out.
    ASSERT_TRUE(pumpUntil([&] { return hud == 1; }));
    X11Session::xdotool("key ctrl+alt+space");
    ASSERT_TRUE(pumpUntil([&] { return hud == 2; }));
    // Both share the space bar: a release ends the press of whichever held it.
    X11Session::xdotool("key ctrl+alt+shift+space");
    ASSERT_TRUE(pumpUntil([&] { return office == 1; }));
    X11Session::xdotool("key ctrl+alt+shift+space");
    ASSERT_TRUE(pumpUntil([&] { return office == 2; }));
    X11Session::xdotool("key ctrl+alt+space");
    ASSERT_TRUE(pumpUntil([&] { return hud == 3; }));
    settle();
    EXPECT_EQ(hud, 3);
    EXPECT_EQ(office, 2);
}

TEST_F(GlobalHotkeyX11Test, aPressWithCapsLockOnStillCounts) {
    int presses = 0;
    auto hotkey = GlobalHotkey::registerKey(spec("ctrl+opt+space"), [&] { ++presses; });
    ASSERT_TRUE(hotkey);
    X11Session::xdotool("key Caps_Lock");
    X11Session::xdotool("key ctrl+alt+space");
    // Switched back before the check, since the server and its lock state are shared with later
    // tests.
    X11Session::xdotool("key Caps_Lock");
    EXPECT_TRUE(pumpUntil([&] { return presses == 1; }));
}

TEST_F(GlobalHotkeyX11Test, aHeldKeyTogglesOnce) {
    int presses = 0;
    auto hotkey = GlobalHotkey::registerKey(spec("ctrl+opt+space"), [&] { ++presses; });
    ASSERT_TRUE(hotkey);
    // xdotool returns only after the release, so any repeats from the 1.5 seconds are already sent
    // when the events are pumped.
    X11Session::xdotool("keydown ctrl+alt+space sleep 1.5 keyup ctrl+alt+space");
    ASSERT_TRUE(pumpUntil([&] { return presses >= 1; }));
    settle();
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotkeyX11Test, aCombinationIsHeldOncePerProcessAndFreedWithItsObject) {
    int presses = 0;
    auto hotkey = GlobalHotkey::registerKey(spec("ctrl+opt+space"), [&] { ++presses; });
    ASSERT_TRUE(hotkey);
    // Another spelling of the same combination, so it must be refused while the first object
    // lives.
    EXPECT_FALSE(GlobalHotkey::registerKey(spec("control+alt+space"), [] {}));
    hotkey.reset();
    // Adding 10 tells the callbacks apart: the freed one would leave 1, and both together 11.
    auto again = GlobalHotkey::registerKey(spec("ctrl+opt+space"), [&] { presses += 10; });
    ASSERT_TRUE(again);
    X11Session::xdotool("key ctrl+alt+space");
    ASSERT_TRUE(pumpUntil([&] { return presses == 10; }));
}

TEST_F(GlobalHotkeyX11Test, aCombinationTheWindowManagerHoldsFailsAndLeavesNoGrab) {
    X11Session::shared().runOpenbox(true);
    std::unique_ptr<GlobalHotkey> taken;
    // openbox grabs its bindings a moment after it took the screen.
    pumpUntil([&] {
        taken = GlobalHotkey::registerKey(spec("opt+space"), [] {});
        return !taken;
    });
    EXPECT_FALSE(taken);
    X11Session::shared().runOpenbox(false);
    // Once openbox lets go, nothing of the failed attempt stands in the way.
    std::unique_ptr<GlobalHotkey> free;
    // Retried because the server frees a client's grabs only once it notices the closed
    // connection, which can come after the first attempt.
    EXPECT_TRUE(pumpUntil([&] {
        free = GlobalHotkey::registerKey(spec("opt+space"), [] {});
        return free != nullptr;
    }));
}

}  // namespace
}  // namespace glim::desktop
