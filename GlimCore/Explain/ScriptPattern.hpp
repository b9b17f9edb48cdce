#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "GlimSystem/Text/Regex.hpp"

namespace glim {

// One of the fixed patterns that pick scripts out of commands and answers. A pattern that does
// not compile, and a match the engine gives up on (its step budget or backtracking memory ran
// out), both count as no match: the command then falls through to a plainer reading.
class ScriptPattern {
public:
    explicit ScriptPattern(std::string_view pattern);

    // The first match, searched case-sensitively; ^ and $ anchor at the ends of the text.
    std::optional<sys::RegexMatch> firstMatch(std::string_view text) const;

    // Group n's text; empty for a group that took no part in the match.
    static std::string group(const sys::RegexMatch& match, std::size_t n);

private:
    std::optional<sys::Regex> regex_;
};

}  // namespace glim
