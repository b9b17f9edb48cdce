/*
 * Swaps modifier symbols for key names in one pass from left to right and copies everything else
 * unchanged.
 */
#include "Tinyquarter/Keys/KeyHintText.hpp"

#include <array>
#include <utility>

namespace glim::app {

std::string keyHintText(std::string_view hint) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> modifierNames = {{
        {"\u2318", "Ctrl+"},
        {"\u2303", "Super+"},
        {"\u2325", "Alt+"},
    }};
    std::string out;
    out.reserve(hint.size() + 8);
    for (std::size_t at = 0; at < hint.size();) {
        bool replaced = false;
        for (const auto& [symbol, name] : modifierNames) {
            if (hint.substr(at).starts_with(symbol)) {
                out += name;
                at += symbol.size();
                replaced = true;
                break;
            }
        }
        // Copies one byte, not one character: no part of "⏎" matches a symbol, so its three bytes
        // go over one by one and arrive whole.
        if (!replaced) out += hint[at++];
    }
    return out;
}

}  // namespace glim::app
