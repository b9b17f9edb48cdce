#include "GlimSystem/Process/LaunchDetached.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/ChildProgram.hpp"
#include "GlimSystem/Process/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <variant>

#include <fmt/format.h>

// The program is started by a short-lived launcher of ours rather than by us: once the launcher has
// ended, the program's parent is gone and the system reaps it whenever it ends, so we only ever reap
// the launcher. The launcher waits out the settle time itself and tells us over a socket what it saw.

namespace glim::sys {

namespace {

struct LaunchReport {
    pid_t pid;
    int ended;
    int waitStatus;
};

constexpr std::int64_t longestSettle = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t monotonicMilliseconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Launcher side, after fork: only async-signal-safe calls. Every signal stays blocked here, but the
// dispositions are reset all the same: with SIGCHLD ignored the kernel would reap the program before
// it could be waited for. The wait also ends when our end of the socket stops sending.
[[noreturn]] void superviseLaunch(const ChildProgram& program, const ChildStreams& streams, int watchFd,
                                  std::int64_t settleMilliseconds) noexcept {
    resetSignalDispositions();
    pid_t pid = ::_Fork();
    if (pid == 0) program.exec(streams, ChildGrouping::ownSession);
    if (pid < 0) ChildProgram::failSetup(streams.report);
    // The launcher never execs, so close-on-exec does not apply to it: it would otherwise hold copies
    // of every descriptor of ours (pipes, sockets, locks) for the whole settle time.
    program.closeDescriptorsExcept(watchFd);

    // Without a pidfd the program's end goes unnoticed until the settle time is up.
    pollfd watched[2] = {{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), POLLIN, 0},
                         {watchFd, POLLIN, 0}};
    const std::int64_t deadline = monotonicMilliseconds() + settleMilliseconds;
    for (;;) {
        std::int64_t remaining = deadline - monotonicMilliseconds();
        if (remaining <= 0) break;
        int ready = ::poll(watched, 2, static_cast<int>(std::min<std::int64_t>(remaining, INT32_MAX)));
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }

    int waitStatus = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &waitStatus, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    const LaunchReport report{pid, reaped == pid ? 1 : 0, waitStatus};
    [[maybe_unused]] ssize_t sent = ::send(watchFd, &report, sizeof report, MSG_NOSIGNAL);
    ::_exit(0);
}

// Tells the launcher to report at once. Safe from any thread while the socket is open.
struct StopWatching {
    int socket;
    void operator()() const noexcept { ::shutdown(socket, SHUT_WR); }
};

// Reaps the launcher on every way out, after telling it to stop waiting, so that it ends promptly.
class Launcher {
public:
    Launcher(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;
    ~Launcher() {
        StopWatching{socket_}();
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_;
    int socket_;
};

}  // namespace

DetachedLaunch launchDetached(const ProcessOptions& options, std::chrono::milliseconds settleTime,
                              std::stop_token stop) {
    const ChildProgram program(options);
    const std::string& executable = program.executable();
    if (!std::holds_alternative<NoInput>(options.input)) {
        throw ProcessStartError(
            executable, EINVAL,
            fmt::format("could not start {}: a detached program reads no input", executable));
    }
    if (options.timeLimit) {
        throw ProcessStartError(
            executable, EINVAL,
            fmt::format("could not start {}: a detached program cannot have a time limit", executable));
    }

    int devNullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNullFd < 0) throwErrno("open", "/dev/null");
    FileDescriptor devNull = aboveStandardStreams(FileDescriptor(devNullFd));
    Pipe report = makePipe();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throwErrno("socketpair");
    FileDescriptor watching(ends[0]);
    FileDescriptor launcherEnd(ends[1]);

    const ChildStreams streams{devNull.get(), devNull.get(), devNull.get(), report.writeEnd.get()};
    const std::int64_t settle = std::clamp<std::int64_t>(settleTime.count(), 0, longestSettle);
    const Launcher launcher(forkChild([&] { superviseLaunch(program, streams, launcherEnd.get(), settle); }),
                            watching.get());
    report.writeEnd.reset();
    launcherEnd.reset();
    devNull.reset();

    if (std::optional<ChildReport> failure = ChildProgram::awaitExec(report.readEnd)) {
        program.throwStartError(*failure);
    }

    LaunchReport launch{};
    auto* bytes = reinterpret_cast<char*>(&launch);
    std::size_t received = 0;
    {
        std::stop_callback<StopWatching> onStop(std::move(stop), StopWatching{watching.get()});
        while (received < sizeof launch) {
            ssize_t count = ::read(watching.get(), bytes + received, sizeof launch - received);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            received += static_cast<std::size_t>(count);
        }
    }
    if (received < sizeof launch) {
        throw Error(
            fmt::format("lost track of {} after starting it: the process watching its start ended "
                        "unexpectedly",
                        executable));
    }
    DetachedLaunch result{launch.pid, std::nullopt};
    if (launch.ended != 0) result.status = ExitStatus::fromWaitStatus(launch.waitStatus);
    return result;
}

}  // namespace glim::sys
