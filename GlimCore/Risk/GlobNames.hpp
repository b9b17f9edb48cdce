#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The paths a glob (a search's file filter "src/**/.env*", a shell word ".e*") may pick, for a
// name check to match: each of its brace alternatives as written, and with every component that
// holds a wildcard ("*", "?", "[…]") beside other text replaced by each of `names` that it
// matches, ignoring case (a component of "*" and "?" alone would pick every name: it stays);
// in every combination while they stay few, else one component at a time. So ".[e]nv" gives
// ".env" and "~/.dock*/config.json" gives "~/.docker/config.json" when those are among `names`.
// Text without "*", "?", "[" or "{" is its one path. At most `maximumNames` brace alternatives
// are spelt out; the rest stay as written.
std::vector<std::string> globNames(std::string_view glob, std::span<const std::string_view> names);

inline constexpr std::size_t maximumNames = 64;

}  // namespace glim
