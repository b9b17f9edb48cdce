#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace glim::app {

// The application's five icons, one per harness; codex is its own and choosing it removes any
// override.
enum class AppIconChoice { codex, pi, claude, antigravity, zcode };

inline constexpr std::array allAppIconChoices{AppIconChoice::codex, AppIconChoice::pi, AppIconChoice::claude,
                                              AppIconChoice::antigravity, AppIconChoice::zcode};

// "codex", "pi", …: the stored value and the image's file stem.
std::string_view rawValue(AppIconChoice choice);
// "Codex (Default)", "Pi", …: tool tip and accessible name.
std::string_view label(AppIconChoice choice);
std::optional<AppIconChoice> parseAppIconChoice(std::string_view rawValue);

}  // namespace glim::app
