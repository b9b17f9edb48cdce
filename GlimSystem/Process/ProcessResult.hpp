#pragma once

#include <string>

namespace glim::sys {

// How a child ended: its exit code, or the signal that killed it.
struct ExitStatus {
    enum class Kind { exited, signaled };

    Kind kind = Kind::exited;
    int value = 0;  // exit code for `exited`, signal number for `signaled`

    static ExitStatus exited(int code) { return {Kind::exited, code}; }
    static ExitStatus signaled(int signal) { return {Kind::signaled, signal}; }
    static ExitStatus fromWaitStatus(int waitStatus);

    bool succeeded() const { return kind == Kind::exited && value == 0; }
    // "exit code 3" or "killed by signal 9 (Killed)".
    std::string description() const;

    bool operator==(const ExitStatus&) const = default;
};

struct ProcessResult {
    ExitStatus status;
    std::string standardOutput;
    std::string standardError;
    bool stdoutTruncated = false;  // the child wrote more than the cap; the rest was read and dropped
    bool stderrTruncated = false;
    bool timedOut = false;         // the time limit ran out and the group was killed
    bool cancelled = false;        // the stop token fired and the group was killed
    bool inputIncomplete = false;  // InputBytes were not all written: the child closed its input first

    bool operator==(const ProcessResult&) const = default;
};

}  // namespace glim::sys
