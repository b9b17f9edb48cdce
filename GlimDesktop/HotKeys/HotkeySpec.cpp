/*
 * Turns shortcut text such as "shift+ctrl+k" into a spec with a key code, a modifier mask, an X
 * keysym and a label in a fixed style. parse lowercases the text, splits it at the plus signs and
 * looks each piece up, first among the modifier words, then among the key names. Both tables are
 * built on first use and not changed afterwards, so a pointer to an entry stays valid. Text passes
 * only with exactly one key and at least one modifier.
 */
#include "GlimDesktop/HotKeys/HotkeySpec.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <vector>

#include <X11/keysym.h>

namespace glim::desktop {
namespace {

// What one key name stands for. Two names may share code and keysym and differ only in display, as
// "return" and "enter" do, so the label keeps the word that was typed.
struct Key {
    std::uint32_t code;
    std::uint32_t keysym;
    std::string display;
};

// Several words map to one mask, so "alt+option+x" sets the same bit twice and equals "alt+x".
const std::map<std::string, std::uint32_t>& modifierWords() {
    static const std::map<std::string, std::uint32_t> words = {
        {"ctrl", HotkeySpec::controlMask},  {"control", HotkeySpec::controlMask},
        {"opt", HotkeySpec::optionMask},    {"option", HotkeySpec::optionMask},
        {"alt", HotkeySpec::optionMask},    {"shift", HotkeySpec::shiftMask},
        {"cmd", HotkeySpec::commandMask},   {"command", HotkeySpec::commandMask},
        {"super", HotkeySpec::commandMask},
    };
    return words;
}

// Names are lowercase because parse lowercases its input before the lookup.
std::map<std::string, Key> makeKeys() {
    std::map<std::string, Key> keys = {
        {"space", {49, XK_space, "Space"}},    {"return", {36, XK_Return, "Return"}},
        {"enter", {36, XK_Return, "Enter"}},   {"tab", {48, XK_Tab, "Tab"}},
        {"escape", {53, XK_Escape, "Escape"}}, {"esc", {53, XK_Escape, "Esc"}},
    };
    const std::array<std::uint32_t, 12> functionCodes = {122, 120, 99,  118, 96,  97,
                                                         98,  100, 101, 109, 103, 111};
    // The position carries the meaning: index 0 is "f1" with code 122, and the keysyms XK_F1 to
    // XK_F12 are consecutive. Reordering the array would give keys the wrong codes.
    for (std::uint32_t index = 0; index < functionCodes.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        keys.emplace("f" + number, Key{functionCodes[index], XK_F1 + index, "F" + number});
    }
    // The ANSI layout's codes, in the order of the alphabet and of the digits.
    const std::array<std::uint32_t, 26> letterCodes = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                                       45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    // For example, index 2 gives the name "c", code 8, keysym XK_c and display "C".
    for (std::uint32_t index = 0; index < letterCodes.size(); ++index) {
        const char letter = static_cast<char>('a' + index);
        keys.emplace(std::string(1, letter),
                     Key{letterCodes[index], XK_a + index, std::string(1, static_cast<char>('A' + index))});
    }
    // Starts at the digit 0, not 1: "0" has code 29 and "7" has code 26.
    const std::array<std::uint32_t, 10> digitCodes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (std::uint32_t index = 0; index < digitCodes.size(); ++index) {
        const std::string digit(1, static_cast<char>('0' + index));
        keys.emplace(digit, Key{digitCodes[index], XK_0 + index, digit});
    }
    return keys;
}

const std::map<std::string, Key>& keyNames() {
    static const std::map<std::string, Key> keys = makeKeys();
    return keys;
}

std::string_view trimmed(std::string_view piece) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && blank(piece.back())) piece.remove_suffix(1);
    return piece;
}

}  // namespace

std::optional<HotkeySpec> HotkeySpec::parse(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string_view> pieces;
    // The pieces are views into lower, which must stay alive and unchanged until the lookups are
    // done.
    std::string_view rest = lower;
    while (!rest.empty()) {
        const std::size_t plus = rest.find('+');
        const std::string_view piece = rest.substr(0, plus);
        // Empty pieces are dropped, so "ctrl++a" reads as "ctrl+a". A piece of blanks alone is
        // kept, trims to nothing and fails the lookup.
        if (!piece.empty()) pieces.push_back(piece);
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (pieces.empty()) return std::nullopt;

    std::uint32_t modifiers = 0;
    const Key* key = nullptr;
    for (const std::string_view raw : pieces) {
        const std::string piece(trimmed(raw));
        if (const auto modifier = modifierWords().find(piece); modifier != modifierWords().end()) {
            modifiers |= modifier->second;
        } else if (const auto named = keyNames().find(piece); named != keyNames().end()) {
            // A second key rejects the text, even when it repeats the first, as in "ctrl+a+a".
            if (key) return std::nullopt;
            key = &named->second;
        } else {
            return std::nullopt;
        }
    }
    // A bare key such as "f5" is refused, and so are modifiers alone.
    if (!key || modifiers == 0) return std::nullopt;

    std::string display;
    // The label follows this order, not the typed one: " Cmd + Shift+Esc" becomes
    // "Shift+Super+Esc".
    const std::array<std::pair<std::uint32_t, const char*>, 4> order = {
        {{controlMask, "Ctrl+"}, {optionMask, "Alt+"}, {shiftMask, "Shift+"}, {commandMask, "Super+"}}};
    for (const auto& [mask, word] : order) {
        if (modifiers & mask) display += word;
    }
    display += key->display;
    return HotkeySpec{key->code, modifiers, display, key->keysym};
}

}  // namespace glim::desktop
