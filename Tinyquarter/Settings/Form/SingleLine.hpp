#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glim::app {

// Outside text folded for one line: runs of white space and control or format characters become
// one space, none at either end; past `limit` characters (as a person counts them) it is cut,
// trimmed of spaces and tabs and ends in "…".
std::string singleLine(std::string_view text, std::size_t limit);

// The limit for a harness's own instruction (how to trust or enable its hooks): shown where it
// wraps, it reads whole, since what to do comes last (the longest, Codex's list of every hook it
// has not trusted, runs under 400); only a runaway text is cut.
inline constexpr std::size_t instructionTextLimit = 600;

}  // namespace glim::app
