#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace glim {

// The commands that run another program named among their own arguments (sudo, env, timeout,
// uv run and the like), with the options each reads before that program: the one list of them.
// A rule that stopped at such a command's first two words would approve any program.
struct ProgramWrapper {
    // The index of the word naming the program a command finally runs, past every leading
    // wrapper with its options, operands and assignments: 0 when the command starts with no
    // wrapper. Nothing when that word cannot be told with confidence: an option a wrapper is not
    // known to take (its value may be the next word), a wrapper that names no program, or one
    // whose later options could still change the program.
    static std::optional<std::size_t> programIndex(std::span<const std::string> words);
};

}  // namespace glim
