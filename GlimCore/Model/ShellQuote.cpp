#include "GlimCore/Model/ShellQuote.hpp"

#include <algorithm>

namespace glim {

namespace {

constexpr std::string_view safeCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";

}  // namespace

std::string shellQuote(std::string_view word) {
    if (word.empty()) return "''";
    // Every safe character is a single ASCII byte and its own grapheme cluster, so checking bytes
    // decides the same as checking characters: any non-ASCII byte belongs to an unsafe character.
    const bool safe = std::all_of(word.begin(), word.end(), [](char byte) {
        return safeCharacters.find(byte) != std::string_view::npos;
    });
    if (safe) return std::string(word);
    std::string quoted = "'";
    for (char byte : word) {
        if (byte == '\'') {
            quoted += "'\\''";
        } else {
            quoted += byte;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace glim
