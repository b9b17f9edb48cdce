#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

// The one fork/exec path of the process layer, shared by Process and launchDetached.

namespace glim::sys {

enum class ChildGrouping { ownProcessGroup, ownSession };

// What the child places on its standard streams, and where it reports a failed start.
struct ChildStreams {
    int input = -1;
    int output = -1;
    int error = -1;
    int report = -1;
};

// The step a child failed at, as written to its report pipe.
struct ChildReport {
    int stage;
    int error;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

// Keeps a descriptor clear of 0..2 so that placing a child's standard streams cannot overwrite it.
FileDescriptor aboveStandardStreams(FileDescriptor fd);
// Both ends close-on-exec and above the standard streams.
Pipe makePipe();

// Resets every signal to its default action. Async-signal-safe.
void resetSignalDispositions() noexcept;

// A program ready to run: the options checked, the executable found and everything the child needs
// laid out beforehand, so that between fork and exec nothing allocates. It points into the options,
// which must outlive it.
class ChildProgram {
public:
    // Throws ProcessStartError for options that cannot start anything.
    explicit ChildProgram(const ProcessOptions& options);
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    const std::string& executable() const { return executable_; }

    // Child side: sets up the streams and grouping and execs; on failure reports the step on
    // `streams.report` and exits with 127. Async-signal-safe.
    [[noreturn]] void exec(const ChildStreams& streams, ChildGrouping grouping) const noexcept;
    // Closes every descriptor but `kept`. Async-signal-safe.
    void closeDescriptorsExcept(int kept) const noexcept;

    // For a child side that failed before it could exec: reports errno as a failed setup on
    // `reportFd` and exits with 127. Async-signal-safe.
    [[noreturn]] static void failSetup(int reportFd) noexcept;

    // Parent side: blocks until the child has exec'd, when its report pipe reaches end-of-file
    // with nothing in it, or has reported why it could not.
    static std::optional<ChildReport> awaitExec(const FileDescriptor& reportReadEnd);
    [[noreturn]] void throwStartError(const ChildReport& report) const;

private:
    const std::string& executable_;
    std::string path_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
    std::string workingDirectory_;
    bool changesDirectory_;
    int closeCeiling_;
};

// Forks with every signal blocked across the fork, so that none of the parent's handlers can run in
// the child before it resets them. The child runs `childSide`, which must not return.
template <typename ChildSide>
pid_t forkChild(ChildSide&& childSide) {
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::fork();
    if (pid == 0) childSide();
    int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) throw SystemError("fork", forkError);
    return pid;
}

}  // namespace glim::sys
