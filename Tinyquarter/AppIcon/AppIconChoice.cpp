/*
 * Maps each icon choice to its stored text and its display text, and reads stored text back by
 * searching the same list of choices, so the two directions cannot drift apart.
 */
#include "Tinyquarter/AppIcon/AppIconChoice.hpp"

namespace glim::app {

std::string_view rawValue(AppIconChoice choice) {
    switch (choice) {
        case AppIconChoice::codex:
            return "codex";
        case AppIconChoice::pi:
            return "pi";
        case AppIconChoice::claude:
            return "claude";
        case AppIconChoice::antigravity:
            return "antigravity";
        case AppIconChoice::zcode:
            return "zcode";
    }
    // Reached only by a value outside the enumerators, which then counts as codex.
    return "codex";
}

std::string_view label(AppIconChoice choice) {
    switch (choice) {
        case AppIconChoice::codex:
            return "Codex (Default)";
        case AppIconChoice::pi:
            return "Pi";
        case AppIconChoice::claude:
            return "Claude";
        case AppIconChoice::antigravity:
            return "Antigravity";
        case AppIconChoice::zcode:
            return "Zcode";
    }
    return "Codex (Default)";
}

std::optional<AppIconChoice> parseAppIconChoice(std::string_view text) {
    for (const AppIconChoice choice : allAppIconChoices) {
        // The match is exact and case-sensitive: "pi" parses, while "Pi" or a label gives none.
        if (rawValue(choice) == text) return choice;
    }
    return std::nullopt;
}

}  // namespace glim::app
