#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim::desktop {

// A global shortcut as stored in the configuration ("opt+space"): the key and modifier codes the
// stored texts were made for, the X keysym the key means here and the text the user reads.
struct HotkeySpec {
    // The stored form's codes, kept so a shortcut compares the same on every platform.
    static constexpr std::uint32_t controlMask = 0x1000;
    static constexpr std::uint32_t optionMask = 0x0800;
    static constexpr std::uint32_t shiftMask = 0x0200;
    static constexpr std::uint32_t commandMask = 0x0100;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    // In Linux words: "Ctrl+Alt+Space", modifiers in the order Ctrl, Alt, Shift, Super.
    std::string display;
    std::uint32_t keysym = 0;

    // None unless the text names exactly one key and at least one modifier.
    static std::optional<HotkeySpec> parse(std::string_view text);

    bool operator==(const HotkeySpec&) const = default;
};

}  // namespace glim::desktop
