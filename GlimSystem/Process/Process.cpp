#include "GlimSystem/Process/Process.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

#include <fmt/format.h>

// The child is made with fork+exec rather than posix_spawn: the parent needs to know which step
// failed (a working directory that cannot be entered reads very differently from a missing
// executable), and posix_spawn reports a bare errno for all of them. Between fork and exec the
// child only makes async-signal-safe calls on data prepared beforehand, so a multi-threaded parent
// is safe; every descriptor the parent opens is O_CLOEXEC, so another thread's fork cannot keep our
// pipes alive.

namespace glim::sys {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 64 * 1024;
// After the group is killed, how long its output may take to reach end-of-file. Only a descendant
// that left the group could hold the pipes longer, and it is not waited for.
constexpr auto killGrace = std::chrono::seconds(2);
// Bounds the close loop on kernels without close_range.
constexpr int fallbackDescriptorCeiling = 65536;
// The child's copy of the error-report pipe, just above its standard streams.
constexpr int childReportFd = 3;

enum class ChildStage : int { setup, workingDirectory, exec };

struct ChildReport {
    int stage;
    int error;
};

// Everything the child needs, prepared before fork so the child never allocates.
struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // null: stay where the parent is
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    int reportFd;
    int closeCeiling;
};

// Keeps a descriptor clear of 0..2 so that placing the child's standard streams cannot overwrite it.
FileDescriptor aboveStandardStreams(FileDescriptor fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throwErrno("fcntl");
    return FileDescriptor(moved);
}

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno("pipe2");
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    return {aboveStandardStreams(std::move(readEnd)), aboveStandardStreams(std::move(writeEnd))};
}

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throwErrno("fcntl");
}

// Places `from` on `target` without close-on-exec.
bool placeDescriptor(int from, int target) {
    if (from == target) return ::fcntl(target, F_SETFD, 0) == 0;
    int result;
    do {
        result = ::dup2(from, target);
    } while (result < 0 && errno == EINTR);
    return result >= 0;
}

[[noreturn]] void runChild(const ChildPlan& plan) noexcept {
    int reportFd = plan.reportFd;
    auto fail = [&reportFd](ChildStage stage) {
        ChildReport report{static_cast<int>(stage), errno};
        [[maybe_unused]] ssize_t written = ::write(reportFd, &report, sizeof report);
        ::_exit(127);
    };

    // Ignored signals survive exec, including the real-time ones the C library keeps for itself and
    // will not let sigaction touch, so the reset goes to the kernel directly. An all-zero kernel
    // sigaction is SIG_DFL with no flags and an empty mask whatever the architecture's layout.
    const unsigned long defaultAction[8] = {};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, NSIG / 8);
        }
    }

    if (::setpgid(0, 0) != 0) fail(ChildStage::setup);
    if (!placeDescriptor(plan.stdinFd, STDIN_FILENO) || !placeDescriptor(plan.stdoutFd, STDOUT_FILENO) ||
        !placeDescriptor(plan.stderrFd, STDERR_FILENO)) {
        fail(ChildStage::setup);
    }
    if (plan.reportFd != childReportFd) {
        if (::dup2(plan.reportFd, childReportFd) < 0) fail(ChildStage::setup);
        reportFd = childReportFd;
        if (::fcntl(childReportFd, F_SETFD, FD_CLOEXEC) != 0) fail(ChildStage::setup);
    }
    if (::close_range(childReportFd + 1, ~0U, 0) != 0) {
        for (int fd = childReportFd + 1; fd < plan.closeCeiling; ++fd) ::close(fd);
    }
    if (plan.workingDirectory != nullptr && ::chdir(plan.workingDirectory) != 0) {
        fail(ChildStage::workingDirectory);
    }

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    fail(ChildStage::exec);
    ::_exit(127);
}

[[noreturn]] void throwStartError(const std::string& executable, int code, std::string_view problem) {
    throw ProcessStartError(executable, code, fmt::format("could not start {}: {}", executable, problem));
}

void validate(const ProcessOptions& options) {
    if (options.arguments.empty()) {
        throw ProcessStartError("", EINVAL, "could not start a process: no arguments were given");
    }
    const std::string& executable = options.arguments.front();
    for (std::size_t i = 0; i < options.arguments.size(); ++i) {
        if (options.arguments[i].find('\0') != std::string::npos) {
            throwStartError(executable, EINVAL, fmt::format("argument {} contains a NUL byte", i));
        }
    }
    // Entries are named by position only: values may be secrets.
    for (std::size_t i = 0; i < options.environment.size(); ++i) {
        const std::string& entry = options.environment[i];
        std::size_t equals = entry.find('=');
        if (equals == 0 || equals == std::string::npos) {
            throwStartError(executable, EINVAL, fmt::format("environment entry {} is not KEY=VALUE", i));
        }
        if (entry.find('\0') != std::string::npos) {
            throwStartError(executable, EINVAL, fmt::format("environment entry {} contains a NUL byte", i));
        }
    }
    if (options.workingDirectory && options.workingDirectory->native().find('\0') != std::string::npos) {
        throwStartError(executable, EINVAL, "its working directory contains a NUL byte");
    }
    if (const auto* descriptor = std::get_if<InputDescriptor>(&options.input)) {
        if (descriptor->fd < 0 || ::fcntl(descriptor->fd, F_GETFD) < 0) {
            throwStartError(executable, EBADF, "the descriptor given as its standard input is not open");
        }
    }
}

// The PATH used is the child's own, from its explicit environment; like getenv, the first entry wins.
std::string resolveExecutable(const ProcessOptions& options) {
    const std::string& name = options.arguments.front();
    if (options.lookup == ExecutableLookup::exactPath || name.find('/') != std::string::npos) return name;
    auto pathEntry = std::find_if(options.environment.begin(), options.environment.end(),
                                  [](const std::string& entry) { return entry.starts_with("PATH="); });
    std::string_view searchPath;
    if (pathEntry != options.environment.end()) searchPath = std::string_view(*pathEntry).substr(5);
    while (!name.empty() && !searchPath.empty()) {
        std::size_t colon = searchPath.find(':');
        std::string_view directory = searchPath.substr(0, colon);
        searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
        // An empty entry would mean the current directory; that is never searched implicitly.
        if (directory.empty()) continue;
        std::string candidate = fmt::format("{}/{}", directory, name);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throwStartError(name, ENOENT, "not found in the PATH of its environment");
}

int descriptorCeiling() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return fallbackDescriptorCeiling;
    }
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, fallbackDescriptorCeiling));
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
    errno = writeError;
    return written;
}

// Reads one chunk; returns false at end-of-file or on a read error, when the pipe is finished.
bool readChunk(int fd, std::string& into, std::size_t limit, bool& truncated) {
    char buffer[chunkSize];
    ssize_t count;
    do {
        count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno == EAGAIN;
    if (count == 0) return false;
    std::size_t room = limit - std::min(limit, into.size());
    std::size_t kept = std::min(room, static_cast<std::size_t>(count));
    into.append(buffer, kept);
    if (kept < static_cast<std::size_t>(count)) truncated = true;
    return true;
}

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
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::time_point> killedAt;
    std::optional<ProcessResult> result;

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
    validate(options);
    const std::string& executable = options.arguments.front();
    std::string path = resolveExecutable(options);

    std::vector<char*> argv;
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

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
    Pipe err = makePipe();
    Pipe report = makePipe();
    setNonBlocking(out.readEnd.get());
    setNonBlocking(err.readEnd.get());

    std::string workingDirectory = options.workingDirectory ? options.workingDirectory->string() : "";
    ChildPlan plan{path.c_str(),       argv.data(),
                   envp.data(),        options.workingDirectory ? workingDirectory.c_str() : nullptr,
                   childStdinFd,       out.writeEnd.get(),
                   err.writeEnd.get(), report.writeEnd.get(),
                   descriptorCeiling()};

    // With every signal blocked across fork, none of the parent's handlers can run in the child
    // before it resets them.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::fork();
    if (pid == 0) runChild(plan);
    int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) throw SystemError("fork", forkError);

    state->pid = pid;
    Process process(std::move(state));
    State& started = *process.state_;
    report.writeEnd.reset();
    childStdin.reset();
    out.writeEnd.reset();
    err.writeEnd.reset();

    // End-of-file without a report means the exec succeeded and closed the pipe.
    ChildReport childReport{};
    ssize_t count;
    do {
        count = ::read(report.readEnd.get(), &childReport, sizeof childReport);
    } while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(sizeof childReport)) {
        started.reap();
        auto stage = static_cast<ChildStage>(childReport.stage);
        std::string reason = std::strerror(childReport.error);
        if (stage == ChildStage::workingDirectory) {
            throw ProcessStartError(
                executable, childReport.error,
                fmt::format("could not start {} in {}: {}", executable, workingDirectory, reason));
        }
        throwStartError(executable, childReport.error, reason);
    }

    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) throwErrno("pidfd_open");
    started.pidfd.reset(pidfd);
    started.stdoutPipe = std::move(out.readEnd);
    started.stderrPipe = std::move(err.readEnd);
    started.stdoutLimit = options.stdoutLimit;
    started.stderrLimit = options.stderrLimit;
    if (options.timeLimit) started.deadline = Clock::now() + *options.timeLimit;
    return process;
}

ProcessResult Process::wait(std::stop_token stop) {
    State& state = *state_;
    if (state.result) return *state.result;

    FileDescriptor wakeUp;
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

    while (!exited || state.stdoutPipe.isOpen() || state.stderrPipe.isOpen()) {
        Clock::time_point now = Clock::now();
        if (!killedAt && state.deadline && now >= *state.deadline) killGroup(result.timedOut);
        if (killedAt && now >= *killedAt + killGrace) break;

        int timeout = -1;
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
        if (!exited) watch(state.pidfd, POLLIN, exit);
        if (wakeUp.isOpen() && !killedAt) watch(wakeUp, POLLIN, cancel);

        int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throwErrno("poll");
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            switch (sources[i]) {
                case input:
                    state.writeInput();
                    break;
                case output:
                    if (!readChunk(state.stdoutPipe.get(), result.standardOutput, state.stdoutLimit,
                                   result.stdoutTruncated)) {
                        state.stdoutPipe.reset();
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

    state.stdinPipe.reset();
    state.stdoutPipe.reset();
    state.stderrPipe.reset();
    result.status = ExitStatus::fromWaitStatus(state.reap());
    state.pidfd.reset();
    state.result = result;
    return result;
}

ProcessResult runProcess(const ProcessOptions& options, std::stop_token stop) {
    return Process::start(options).wait(std::move(stop));
}

}  // namespace glim::sys
