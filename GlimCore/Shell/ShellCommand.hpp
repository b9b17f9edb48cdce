#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/Activity.hpp"

// Pure text functions that tell what a shell command line is for, so the office can draw the agent
// running tests, moving things in and out, or looking at files. Deterministic, thread-safe, never
// failing: unbalanced quotes, a trailing backslash and empty text are all accepted.
namespace glim::ShellCommand {

enum class Kind { instrumenting, carrying, reading, neutral, other };

// One classified simple command.
struct Command {
    Kind kind;

    // Absent when the simple command holds no command word (only assignments and wrapper words).
    static std::optional<Command> classify(std::string_view simpleCommand);

    bool operator==(const Command&) const = default;
};

// The activity of a whole command line.
Activity activity(std::string_view commandLine);

// The simple commands of a command line, in order: cut at ";", newline, "|", "||" and "&&" outside
// quotes ("$'…'" among them) and not escaped; quotes and backslashes are kept as written; each is trimmed of
// spaces and tabs, and empty ones are dropped. A single "&" does not cut, nor the "|" of a ">|" redirection.
std::vector<std::string> commands(std::string_view commandLine);

// The words of one simple command, with quotes removed and escapes resolved ("$'…'" quoting's
// own escapes too).
std::vector<std::string> words(std::string_view simpleCommand);

// The kind of one simple command from its lowercased name, its lowercased subcommand (the first
// argument that does not begin with "-") and its arguments as written.
Kind kind(std::string_view name, std::optional<std::string_view> subcommand,
          const std::vector<std::string>& arguments, std::string_view simpleCommand);

// Whether the simple command sends output to a file: a ">" or ">>" outside quotes whose target is
// neither a descriptor duplication ("2>&1") nor /dev/null. A bare ">" at the end counts.
bool redirectsToFile(std::string_view simpleCommand);

}  // namespace glim::ShellCommand
