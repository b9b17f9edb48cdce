/*
 * Starts a child with its streams on pipes and gathers its output, exit status and the reason it
 * was killed into one result. start builds the pipes, forks, confirms the exec and fills State;
 * wait then runs a poll loop over the pipes, the pidfd and a stop eventfd, because serving one
 * pipe at a time could leave parent and child each blocked on the other. Kills during the loop go
 * through killGroup, whose killedAt bounds how long the loop goes on. Reaping comes last, since
 * the unreaped child keeps its pid and group id from being reused.
 */
#include "GlimSystem/Process/Process.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/ChildProgram.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace glim::sys {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 64 * 1024;
// After the group is killed, how long its output may take to reach end-of-file. Only a descendant
// that left the group could hold the pipes longer, and it is not waited for.
constexpr auto killGrace = std::chrono::seconds(2);

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throwErrno("fcntl");
}

// A pipe write to a reader that has gone raises SIGPIPE, which would end this whole process.
// MSG_NOSIGNAL does not apply to pipes, so SIGPIPE is blocked for this thread around the write and
// one it raised is consumed before unblocking: a child that closes its input early shows as EPIPE.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    ::sigpending(&pending);
    // A SIGPIPE that was pending before the write does not belong to it and is left in place;
    // pending standard signals do not queue, so there is no second one to consume.
    bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    int writeError = errno;

    if (written < 0 && writeError == EPIPE && !alreadyPending) {
        timespec noWait{};
        while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // writeInput tells EAGAIN from a broken pipe by errno, which the signal calls above may have
    // changed.
    errno = writeError;
    return written;
}

using OutputObserver = std::function<void(std::string_view)>;

// Reads one chunk; returns false at end-of-file or on a read error, when the pipe is finished.
bool readChunk(int fd, std::string& into, std::size_t limit, bool& truncated,
               const OutputObserver& observer = {}) {
    char buffer[chunkSize];
    ssize_t count;
    do {
        count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno == EAGAIN;
    if (count == 0) return false;
    // The observer gets the whole chunk, including bytes that the limit keeps out of `into`.
    if (observer) observer(std::string_view(buffer, static_cast<std::size_t>(count)));
    // Taking the smaller value first keeps the unsigned subtraction from wrapping. With a limit of
    // 100 and 90 bytes held, a chunk of 30 has room 10, so 10 are kept and truncated is set; later
    // chunks are still read and dropped, so that the child does not block on a full pipe.
    std::size_t room = limit - std::min(limit, into.size());
    std::size_t kept = std::min(room, static_cast<std::size_t>(count));
    into.append(buffer, kept);
    if (kept < static_cast<std::size_t>(count)) truncated = true;
    return true;
}

// Run by the stop_callback in whichever thread requests the stop, or at once during registration
// if it was already requested. The eventfd it writes to makes poll in wait return.
struct WakeUp {
    int fd;
    void operator()() const noexcept {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
    }
};

}  // namespace

struct Process::State {
    pid_t pid = -1;
    bool reaped = false;
    FileDescriptor pidfd;
    FileDescriptor stdinPipe;
    FileDescriptor stdoutPipe;
    FileDescriptor stderrPipe;
    std::string input;
    std::size_t inputWritten = 0;
    std::size_t stdoutLimit = 0;
    std::size_t stderrLimit = 0;
    OutputOverflow stdoutOverflow = OutputOverflow::truncate;
    GroupAfterExit groupAfterExit = GroupAfterExit::leave;
    OutputObserver outputObserver;
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::time_point> killedAt;
    std::optional<ProcessResult> result;

    // Blocks until the child ends and gives its pid back to the system, so it must run once, after
    // the last signal to the pid or group.
    int reap() {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        return status;
    }

    void killGroup() {
        if (reaped) return;
        ::kill(-pid, SIGKILL);
        if (!killedAt) killedAt = Clock::now();
    }

    void writeInput() {
        ssize_t written = writeWithoutSigpipe(stdinPipe.get(), input.data() + inputWritten,
                                              std::min(chunkSize, input.size() - inputWritten));
        if (written < 0) {
            // A child that no longer reads is not an error here: the pipe is closed and
            // inputWritten stays short, which wait turns into inputIncomplete.
            if (errno != EAGAIN) stdinPipe.reset();
            return;
        }
        inputWritten += static_cast<std::size_t>(written);
        if (inputWritten == input.size()) stdinPipe.reset();
    }
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}

Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The old child moves into a local whose destructor kills and reaps it at the end of this
        // block, when state_ already holds the new one.
        Process dying(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

Process::~Process() {
    if (state_ && !state_->reaped) {
        state_->killGroup();
        state_->reap();
    }
}

pid_t Process::pid() const {
    return state_->pid;
}

void Process::kill() {
    state_->killGroup();
}

Process Process::start(const ProcessOptions& options) {
    const ChildProgram program(options);

    auto state = std::make_unique<State>();
    FileDescriptor childStdin;
    int childStdinFd = -1;
    if (const auto* bytes = std::get_if<InputBytes>(&options.input)) {
        Pipe pipe = makePipe();
        childStdin = std::move(pipe.readEnd);
        state->stdinPipe = std::move(pipe.writeEnd);
        setNonBlocking(state->stdinPipe.get());
        state->input = bytes->bytes;
        if (state->input.empty()) state->stdinPipe.reset();
    } else if (const auto* descriptor = std::get_if<InputDescriptor>(&options.input)) {
        childStdinFd = descriptor->fd;
    } else {
        int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull < 0) throwErrno("open", "/dev/null");
        childStdin = aboveStandardStreams(FileDescriptor(devNull));
    }
    if (childStdin.isOpen()) childStdinFd = childStdin.get();
    Pipe out = makePipe();
    Pipe err;
    if (options.standardError == ErrorOutput::collect) {
        err = makePipe();
        setNonBlocking(err.readEnd.get());
    } else if (options.standardError == ErrorOutput::discard) {
        int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0) throwErrno("open", "/dev/null");
        err.writeEnd = aboveStandardStreams(FileDescriptor(devNull));
    }
    Pipe report = makePipe();
    setNonBlocking(out.readEnd.get());

    const int childStderrFd =
        options.standardError == ErrorOutput::mergeIntoOutput ? out.writeEnd.get() : err.writeEnd.get();
    const ChildStreams streams{childStdinFd, out.writeEnd.get(), childStderrFd, report.writeEnd.get()};
    pid_t pid = forkChild([&] { program.exec(streams, ChildGrouping::ownProcessGroup); });

    state->pid = pid;
    // From here on an exception destroys `process`, which kills the group and reaps the child
    // unless that has been done.
    Process process(std::move(state));
    State& started = *process.state_;
    // Open copies in the parent would keep end-of-file from arriving: awaitExec would block on the
    // report pipe, and wait would not see the output pipes finish.
    report.writeEnd.reset();
    childStdin.reset();
    out.writeEnd.reset();
    err.writeEnd.reset();

    if (std::optional<ChildReport> failure = ChildProgram::awaitExec(report.readEnd)) {
        started.reap();
        program.throwStartError(*failure);
    }

    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) throwErrno("pidfd_open");
    started.pidfd.reset(pidfd);
    started.stdoutPipe = std::move(out.readEnd);
    started.stderrPipe = std::move(err.readEnd);
    started.stdoutLimit = options.stdoutLimit;
    started.stderrLimit = options.stderrLimit;
    started.stdoutOverflow = options.stdoutOverflow;
    started.groupAfterExit = options.groupAfterExit;
    started.outputObserver = options.outputObserver;
    if (options.timeLimit) started.deadline = Clock::now() + *options.timeLimit;
    return process;
}

ProcessResult Process::wait(std::stop_token stop) {
    State& state = *state_;
    if (state.result) return *state.result;

    FileDescriptor wakeUp;
    // Declared after wakeUp so that it is destroyed first: its destructor waits for a callback
    // running in another thread, which must not write to a closed descriptor.
    std::optional<std::stop_callback<WakeUp>> onStop;
    if (stop.stop_possible()) {
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) throwErrno("eventfd");
        wakeUp.reset(fd);
        onStop.emplace(stop, WakeUp{fd});
    }

    ProcessResult result;
    bool exited = false;
    const std::optional<Clock::time_point>& killedAt = state.killedAt;
    auto killGroup = [&state](bool& reason) {
        reason = true;
        state.killGroup();
    };

    // The child's exit alone does not end the loop: buffered output is still to be read, and a
    // descendant may hold the pipes open. Unsent input does not keep it going.
    while (!exited || state.stdoutPipe.isOpen() || state.stderrPipe.isOpen()) {
        Clock::time_point now = Clock::now();
        // timedOut is set only if nothing has killed the group before, so a result is never both
        // timedOut and cancelled.
        if (!killedAt && state.deadline && now >= *state.deadline) killGroup(result.timedOut);
        if (killedAt && now >= *killedAt + killGrace) break;

        int timeout = -1;
        // Rounding up keeps poll from waking early: with 0.4 ms left, rounding down would give 0
        // and spin until the time came. After a kill the grace period replaces the deadline, and
        // with neither the timeout stays -1, which waits without limit.
        if (std::optional<Clock::time_point> until = killedAt ? *killedAt + killGrace : state.deadline) {
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*until - now).count()));
        }

        enum Source { input, output, error, exit, cancel };
        std::vector<pollfd> polled;
        std::vector<Source> sources;
        auto watch = [&](const FileDescriptor& fd, short events, Source source) {
            polled.push_back({fd.get(), events, 0});
            sources.push_back(source);
        };
        if (state.stdinPipe.isOpen()) watch(state.stdinPipe, POLLOUT, input);
        if (state.stdoutPipe.isOpen()) watch(state.stdoutPipe, POLLIN, output);
        if (state.stderrPipe.isOpen()) watch(state.stderrPipe, POLLIN, error);
        // An exited child's pidfd stays readable, so it is left out after the first report; poll
        // would otherwise return at once each time.
        if (!exited) watch(state.pidfd, POLLIN, exit);
        // The eventfd is never read and so stays readable after a stop; leaving it out once
        // killedAt is set keeps the loop from spinning.
        if (wakeUp.isOpen() && !killedAt) watch(wakeUp, POLLIN, cancel);

        int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throwErrno("poll");
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            // Hang-ups and errors arrive in revents unasked; for the pipes, the read or write that
            // follows turns them into end-of-file or a failure.
            if (polled[i].revents == 0) continue;
            switch (sources[i]) {
                case input:
                    state.writeInput();
                    break;
                case output:
                    if (!readChunk(state.stdoutPipe.get(), result.standardOutput, state.stdoutLimit,
                                   result.stdoutTruncated, state.outputObserver)) {
                        state.stdoutPipe.reset();
                    }
                    // An overflow kill sets neither timedOut nor cancelled; stdoutTruncated is
                    // what tells the caller.
                    if (result.stdoutTruncated && state.stdoutOverflow == OutputOverflow::killGroup) {
                        state.killGroup();
                    }
                    break;
                case error:
                    if (!readChunk(state.stderrPipe.get(), result.standardError, state.stderrLimit,
                                   result.stderrTruncated)) {
                        state.stderrPipe.reset();
                    }
                    break;
                case exit:
                    exited = true;
                    break;
                case cancel:
                    killGroup(result.cancelled);
                    break;
            }
        }
    }

    result.inputIncomplete = state.inputWritten < state.input.size();
    state.stdinPipe.reset();
    state.stdoutPipe.reset();
    state.stderrPipe.reset();
    // The child is a zombie until reaped below, so its group id cannot have been reused yet.
    if (state.groupAfterExit == GroupAfterExit::kill) ::kill(-state.pid, SIGKILL);
    result.status = ExitStatus::fromWaitStatus(state.reap());
    state.pidfd.reset();
    state.result = result;
    return result;
}

ProcessResult runProcess(const ProcessOptions& options, std::stop_token stop) {
    // The temporary Process lives until wait returns; if wait throws, its destructor kills the
    // group and reaps a child not yet reaped.
    return Process::start(options).wait(std::move(stop));
}

}  // namespace glim::sys
