#pragma once

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"
#include "GlimSystem/Process/ProcessResult.hpp"

#include <sys/types.h>
#include <memory>
#include <stop_token>
#include <string>

namespace glim::sys {

// The child could not be started: bad options, a missing executable, an unusable working directory.
// Nothing is left running when this is thrown.
class ProcessStartError : public Error {
public:
    ProcessStartError(std::string executable, int code, std::string description)
        : Error(std::move(description)), executable_(std::move(executable)), code_(code) {}

    const std::string& executable() const { return executable_; }
    int code() const { return code_; }  // errno of the failed step

private:
    std::string executable_;
    int code_;
};

// A running child in its own process group. wait() feeds its input, collects its output and reaps
// it; destroying a Process that was not waited for kills its group and reaps it, so no zombie is left.
// One thread owns a Process; another thread cancels a wait through its stop token.
class Process {
public:
    // Returns once the child has exec'd; throws ProcessStartError if it could not.
    static Process start(const ProcessOptions& options);

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();

    pid_t pid() const;

    // Runs until the child has exited and both output pipes are at end-of-file, or until the time limit
    // runs out or `stop` is requested, which kill the whole group. A descendant that keeps the pipes
    // open therefore keeps the wait going up to the time limit. Calling it again returns the same result.
    ProcessResult wait(std::stop_token stop = {});

    // Sends SIGKILL to the child's process group; a later wait() reports the signal.
    // Does nothing once the child has been reaped, since its pid may then belong to someone else.
    void kill();

private:
    struct State;
    explicit Process(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Starts a child and waits for it.
ProcessResult runProcess(const ProcessOptions& options, std::stop_token stop = {});

}  // namespace glim::sys
