#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The names a glob (a search's file filter, "src/**/.env*") may pick, for a name check to match:
// each of its brace alternatives with every "*" and "?" taken out, so that "*.{pem,key}" gives
// ".pem" and ".key" and "**/.env*" gives "/.env". Text without "*", "?" or "{" is its one name.
// At most `maximumNames` alternatives are spelt out; the rest stay as written.
std::vector<std::string> globNames(std::string_view glob);

inline constexpr std::size_t maximumNames = 64;

}  // namespace glim
