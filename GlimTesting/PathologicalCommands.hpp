#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glim::testing {

// Shell commands of exactly 128,000 bytes, the most a script source takes, shaped to make a
// backtracking pattern engine work: single huge tokens, long runs of separators or of lines, thousands of
// repeated options or assignments, and one huge but well-formed inline script.
struct PathologicalCommand {
    std::string name;
    std::string text;
};

inline constexpr std::size_t pathologicalCommandBytes = 128'000;

// prefix, unit repeated, spaces to make up the size, suffix.
inline std::string filledCommand(std::string_view prefix, std::string_view unit, std::string_view suffix) {
    std::string text(prefix);
    const std::size_t room = pathologicalCommandBytes - prefix.size() - suffix.size();
    for (std::size_t count = room / unit.size(); count > 0; --count) text += unit;
    text.append(room % unit.size(), ' ');
    return text += suffix;
}

inline std::vector<PathologicalCommand> pathologicalCommands() {
    return {
        {"letters", filledCommand("", "a", "")},
        {"slashes", filledCommand("", "/", "")},
        {"spaces", filledCommand("", " ", "")},
        {"spacesBetweenWords", filledCommand("a", " ", "b")},
        {"interpreterThenSpaces", filledCommand("python3", " ", "x")},
        {"envThenSlashes", filledCommand("env ", "/", "python3")},
        {"unbufferedFlags", filledCommand("python3", " -u", " /tmp/build.py")},
        {"assignments", filledCommand("", "A=1 ", "python3 /tmp/build.py")},
        {"quotedAssignments", filledCommand("", "A='x y' ", "python3 /tmp/build.py")},
        {"semicolons", filledCommand("echo", ";", "")},
        {"lines", filledCommand("", "a\n", "")},
        {"inlinePython", filledCommand("python3 -c '", "x", "'")},
    };
}

}  // namespace glim::testing
