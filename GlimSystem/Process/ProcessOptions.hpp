#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace glim::sys {

// Whether arguments[0] is taken as given or looked up in the PATH of the child's environment.
enum class ExecutableLookup { exactPath, searchPath };

// The child's standard input reads /dev/null.
struct NoInput {
    bool operator==(const NoInput&) const = default;
};

// The parent writes these bytes to the child's standard input, then closes it.
struct InputBytes {
    std::string bytes;
    bool operator==(const InputBytes&) const = default;
};

// The child's standard input is a copy of this descriptor (for example one end of a socketpair).
// The caller keeps ownership; it only has to stay open until start returns.
struct InputDescriptor {
    int fd = -1;
    bool operator==(const InputDescriptor&) const = default;
};

using StandardInput = std::variant<NoInput, InputBytes, InputDescriptor>;

// Whether the child's standard error is collected into the result, goes to /dev/null, or goes
// into the standard output pipe, so the two streams read as the child interleaved them.
enum class ErrorOutput { collect, discard, mergeIntoOutput };

// What passing stdoutLimit does: the rest is read and dropped, or the whole group is killed at once.
enum class OutputOverflow { truncate, killGroup };

// Whether what is left of the child's group is killed once the child has exited and its output has
// ended. The group is killed before the child is reaped, while its zombie still holds the group id,
// so the signal cannot reach a later group that reuses the number.
enum class GroupAfterExit { leave, kill };

struct ProcessOptions {
    static constexpr std::size_t defaultOutputLimit = 8 * 1024 * 1024;

    std::vector<std::string> arguments;  // argv; arguments[0] names the executable
    // "KEY=VALUE" entries; the child gets exactly these and nothing of the parent's environment.
    std::vector<std::string> environment;
    ExecutableLookup lookup = ExecutableLookup::exactPath;
    std::optional<std::filesystem::path> workingDirectory;
    StandardInput input = NoInput{};
    std::size_t stdoutLimit = defaultOutputLimit;
    std::size_t stderrLimit = defaultOutputLimit;
    // Counted from start; when it runs out the child's whole process group gets SIGKILL.
    std::optional<std::chrono::milliseconds> timeLimit;
    ErrorOutput standardError = ErrorOutput::collect;
    OutputOverflow stdoutOverflow = OutputOverflow::truncate;
    GroupAfterExit groupAfterExit = GroupAfterExit::leave;
    // Called on the waiting thread with every chunk of standard output as it is read, before
    // stdoutLimit is applied to it.
    std::function<void(std::string_view)> outputObserver;
};

// "KEY=VALUE" entries in key order.
std::vector<std::string> environmentFrom(const std::map<std::string, std::string>& variables);

}  // namespace glim::sys
