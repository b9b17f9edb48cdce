/*
 * Feeds literal texts to HotkeySpec::parse and compares the whole result: key code, modifier mask,
 * display text and X keysym, or an empty result for refused texts. Tables drive both tests, and
 * SCOPED_TRACE names the failing text.
 */
#include "GlimDesktop/HotKeys/HotkeySpec.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace glim::desktop {
namespace {

TEST(HotkeySpecTest, parsesTheStoredFormsIntoCodesAndLinuxDisplayTexts) {
    struct Case {
        const char* text;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        const char* display;
        std::uint32_t keysym;
    };
    // The mask is the OR of the modifiers, whatever their order or repetition: ctrl 0x1000, opt
    // 0x0800, shift 0x0200 and cmd 0x0100, so "ctrl+opt+shift" gives 0x1A00. The display text has
    // an order of its own, so "shift+space+opt" still reads "Alt+Shift+Space". Key code 0 is a
    // real key here, "opt+a", and can't double as "no key".
    const Case cases[] = {
        {"opt+space", 49, 0x0800, "Alt+Space", XK_space},
        {"Opt+space", 49, 0x0800, "Alt+Space", XK_space},
        {" opt + space ", 49, 0x0800, "Alt+Space", XK_space},
        {"opt\t+\tspace", 49, 0x0800, "Alt+Space", XK_space},
        {"opt+shift+space", 49, 0x0A00, "Alt+Shift+Space", XK_space},
        {"shift+space+opt", 49, 0x0A00, "Alt+Shift+Space", XK_space},
        {"space+shift+opt", 49, 0x0A00, "Alt+Shift+Space", XK_space},
        {"ctrl+opt+space", 49, 0x1800, "Ctrl+Alt+Space", XK_space},
        {"ctrl+opt+shift+space", 49, 0x1A00, "Ctrl+Alt+Shift+Space", XK_space},
        {"cmd+ctrl+k", 40, 0x1100, "Ctrl+Super+K", XK_k},
        {"super+ctrl+k", 40, 0x1100, "Ctrl+Super+K", XK_k},
        {"command+control+option+alt+k", 40, 0x1900, "Ctrl+Alt+Super+K", XK_k},
        {"opt+opt+space", 49, 0x0800, "Alt+Space", XK_space},
        {"ctrl+f1", 122, 0x1000, "Ctrl+F1", XK_F1},
        {"ctrl+f10", 109, 0x1000, "Ctrl+F10", XK_F10},
        {"ctrl+f12", 111, 0x1000, "Ctrl+F12", XK_F12},
        {"ctrl+enter", 36, 0x1000, "Ctrl+Enter", XK_Return},
        {"ctrl+return", 36, 0x1000, "Ctrl+Return", XK_Return},
        {"shift+tab", 48, 0x0200, "Shift+Tab", XK_Tab},
        {"ctrl+esc", 53, 0x1000, "Ctrl+Esc", XK_Escape},
        {"ctrl+escape", 53, 0x1000, "Ctrl+Escape", XK_Escape},
        {"opt+a", 0, 0x0800, "Alt+A", XK_a},
        {"opt+s", 1, 0x0800, "Alt+S", XK_s},
        {"opt+z", 6, 0x0800, "Alt+Z", XK_z},
        {"opt+q", 12, 0x0800, "Alt+Q", XK_q},
        {"opt+0", 29, 0x0800, "Alt+0", XK_0},
        {"opt+1", 18, 0x0800, "Alt+1", XK_1},
        {"opt+9", 25, 0x0800, "Alt+9", XK_9},
        {"ctrl++space", 49, 0x1000, "Ctrl+Space", XK_space},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const auto spec = HotkeySpec::parse(test.text);
        ASSERT_TRUE(spec);
        EXPECT_EQ(*spec, (HotkeySpec{test.keyCode, test.modifiers, test.display, test.keysym}));
    }
}

TEST(HotkeySpecTest, refusesTextsThatAreNotOneKeyWithModifiers) {
    // Whitespace decides some of these: an empty part is skipped, so "ctrl++space" parses above,
    // but a part holding just a space is refused, as is a trailing newline, though spaces and tabs
    // around a part are trimmed.
    for (const char* text : {"space", "opt", "opt+shift", "opt+space+tab", "opt+banana", "opt+ +space", "",
                             "+", "++", "opt+left", "opt+f13", "opt+,", "opt+kp_enter", "opt+space\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(HotkeySpec::parse(text));
    }
}

}  // namespace
}  // namespace glim::desktop
