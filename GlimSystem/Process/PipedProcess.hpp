#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"

namespace glim::sys {

// A long-lived child that talks over its standard streams: the parent writes to its input pipe and
// reads its output pipe while it runs; its standard error goes to /dev/null. Ending it sends
// SIGTERM, then SIGKILL when it has not exited within the grace period, and always reaps it, so
// no zombie is left behind whatever the child does.
//
// Not thread-safe: one owner calls write, end and the destructor; another thread may poll and
// read outputFd() until end() returns.
class PipedProcess {
public:
    static constexpr std::chrono::seconds terminationGrace{2};

    // Uses the arguments, environment, executable lookup and working directory of the options;
    // their input and output settings do not apply. Throws ProcessStartError when the program
    // cannot start.
    static PipedProcess start(const ProcessOptions& options);

    PipedProcess(PipedProcess&&) noexcept;
    PipedProcess& operator=(PipedProcess&&) noexcept;
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    // Ends the child.
    ~PipedProcess();

    pid_t pid() const;
    // The read end of the child's standard output, non-blocking.
    int outputFd() const;
    // Writes every byte to the child's standard input; throws SystemError when the child no
    // longer reads it (EPIPE) or the write fails.
    void write(std::string_view bytes);
    // Closes the child's standard input, so that a child that reads to its end can finish.
    void closeInput();
    // Whether the child has exited; reaps it when it has.
    bool hasExited();
    // SIGTERM, SIGKILL after the grace period, reaped. Idempotent.
    void end();

private:
    struct State;
    explicit PipedProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace glim::sys
