#include "GlimSystem/Process/ChildProgram.hpp"

#include "GlimSystem/Process/DescriptorLimit.hpp"
#include "GlimSystem/Process/Process.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <variant>

#include <fmt/format.h>

// The child is made with fork+exec rather than posix_spawn: the parent needs to know which step
// failed (a working directory that cannot be entered reads very differently from a missing
// executable), and posix_spawn reports a bare errno for all of them. Between fork and exec the
// child only makes async-signal-safe calls on data prepared beforehand, so a multi-threaded parent
// is safe; every descriptor the parent opens is O_CLOEXEC, so another thread's fork cannot keep our
// pipes alive.

namespace glim::sys {

namespace {

// Bounds the close loop on kernels without close_range.
constexpr int fallbackDescriptorCeiling = 65536;
// The child's copy of the report pipe, just above its standard streams.
constexpr int childReportFd = 3;
constexpr int lastDescriptor = std::numeric_limits<int>::max();

enum class ChildStage : int { setup, workingDirectory, exec };

[[noreturn]] void fail(int reportFd, ChildStage stage) noexcept {
    ChildReport report{static_cast<int>(stage), errno};
    [[maybe_unused]] ssize_t written = ::write(reportFd, &report, sizeof report);
    ::_exit(127);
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

void closeRange(int first, int last, int ceiling) noexcept {
    if (first > last) return;
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) != 0) {
        for (int fd = first; fd <= last && fd < ceiling; ++fd) ::close(fd);
    }
}

ProcessStartError startError(const std::string& executable, int code, std::string_view problem) {
    return ProcessStartError(executable, code, fmt::format("could not start {}: {}", executable, problem));
}

const ProcessOptions& validated(const ProcessOptions& options) {
    if (options.arguments.empty()) {
        throw ProcessStartError("", EINVAL, "could not start a process: no arguments were given");
    }
    const std::string& executable = options.arguments.front();
    for (std::size_t i = 0; i < options.arguments.size(); ++i) {
        if (options.arguments[i].find('\0') != std::string::npos) {
            throw startError(executable, EINVAL, fmt::format("argument {} contains a NUL byte", i));
        }
    }
    // Entries are named by position only: values may be secrets.
    for (std::size_t i = 0; i < options.environment.size(); ++i) {
        const std::string& entry = options.environment[i];
        std::size_t equals = entry.find('=');
        if (equals == 0 || equals == std::string::npos) {
            throw startError(executable, EINVAL, fmt::format("environment entry {} is not KEY=VALUE", i));
        }
        if (entry.find('\0') != std::string::npos) {
            throw startError(executable, EINVAL, fmt::format("environment entry {} contains a NUL byte", i));
        }
    }
    if (options.workingDirectory && options.workingDirectory->native().find('\0') != std::string::npos) {
        throw startError(executable, EINVAL, "its working directory contains a NUL byte");
    }
    if (const auto* descriptor = std::get_if<InputDescriptor>(&options.input)) {
        if (descriptor->fd < 0 || ::fcntl(descriptor->fd, F_GETFD) < 0) {
            throw startError(executable, EBADF, "the descriptor given as its standard input is not open");
        }
    }
    return options;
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
    throw startError(name, ENOENT, "not found in the PATH of its environment");
}

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& string : strings) pointers.push_back(const_cast<char*>(string.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int descriptorCeiling() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return fallbackDescriptorCeiling;
    }
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, fallbackDescriptorCeiling));
}

}  // namespace

FileDescriptor aboveStandardStreams(FileDescriptor fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throwErrno("fcntl");
    return FileDescriptor(moved);
}

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno("pipe2");
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    return {aboveStandardStreams(std::move(readEnd)), aboveStandardStreams(std::move(writeEnd))};
}

void resetSignalDispositions() noexcept {
    // Ignored signals survive exec, including the real-time ones the C library keeps for itself and
    // will not let sigaction touch, so the reset goes to the kernel directly. An all-zero kernel
    // sigaction is SIG_DFL with no flags and an empty mask whatever the architecture's layout.
    const unsigned long defaultAction[8] = {};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, NSIG / 8);
        }
    }
}

ChildProgram::ChildProgram(const ProcessOptions& options)
    : executable_(validated(options).arguments.front()),
      path_(resolveExecutable(options)),
      argv_(pointersTo(options.arguments)),
      envp_(pointersTo(options.environment)),
      workingDirectory_(options.workingDirectory ? options.workingDirectory->string() : ""),
      changesDirectory_(options.workingDirectory.has_value()),
      closeCeiling_(descriptorCeiling()) {}

void ChildProgram::exec(const ChildStreams& streams, ChildGrouping grouping) const noexcept {
    int reportFd = streams.report;
    resetSignalDispositions();

    bool grouped = grouping == ChildGrouping::ownSession ? ::setsid() >= 0 : ::setpgid(0, 0) == 0;
    if (!grouped) fail(reportFd, ChildStage::setup);
    if (!placeDescriptor(streams.input, STDIN_FILENO) || !placeDescriptor(streams.output, STDOUT_FILENO) ||
        !placeDescriptor(streams.error, STDERR_FILENO)) {
        fail(reportFd, ChildStage::setup);
    }
    if (reportFd != childReportFd) {
        if (::dup2(reportFd, childReportFd) < 0) fail(reportFd, ChildStage::setup);
        reportFd = childReportFd;
        if (::fcntl(childReportFd, F_SETFD, FD_CLOEXEC) != 0) fail(reportFd, ChildStage::setup);
    }
    closeRange(childReportFd + 1, lastDescriptor, closeCeiling_);
    if (changesDirectory_ && ::chdir(workingDirectory_.c_str()) != 0) {
        fail(reportFd, ChildStage::workingDirectory);
    }

    restoreInheritedDescriptorLimit();

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path_.c_str(), argv_.data(), envp_.data());
    fail(reportFd, ChildStage::exec);
}

void ChildProgram::closeDescriptorsExcept(int kept) const noexcept {
    closeRange(0, kept - 1, closeCeiling_);
    closeRange(kept + 1, lastDescriptor, closeCeiling_);
}

void ChildProgram::failSetup(int reportFd) noexcept {
    fail(reportFd, ChildStage::setup);
}

std::optional<ChildReport> ChildProgram::awaitExec(const FileDescriptor& reportReadEnd) {
    ChildReport report{};
    ssize_t count;
    do {
        count = ::read(reportReadEnd.get(), &report, sizeof report);
    } while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(sizeof report)) return report;
    return std::nullopt;
}

void ChildProgram::throwStartError(const ChildReport& report) const {
    std::string reason = std::strerror(report.error);
    if (static_cast<ChildStage>(report.stage) == ChildStage::workingDirectory) {
        throw ProcessStartError(
            executable_, report.error,
            fmt::format("could not start {} in {}: {}", executable_, workingDirectory_, reason));
    }
    throw startError(executable_, report.error, reason);
}

}  // namespace glim::sys
