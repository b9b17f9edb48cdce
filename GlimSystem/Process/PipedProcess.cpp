/*
 * Runs a child whose standard input and output stay connected to the parent by pipes, and ends it
 * with escalating signals. start creates the pipes, forks, waits for the exec outcome and hands
 * over the state only once a pidfd exists. From then on hasExited and end both go through tryReap,
 * whose reaped flag keeps a pid already given back to the system from being signalled. A
 * moved-from object holds no state, which closeInput, hasExited and end accept but pid, outputFd
 * and write do not.
 */
#include "GlimSystem/Process/PipedProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/ChildProgram.hpp"

namespace glim::sys {

struct PipedProcess::State {
    pid_t pid = -1;
    FileDescriptor pidfd;
    FileDescriptor input;
    FileDescriptor output;
    bool reaped = false;

    bool tryReap() {
        if (reaped) return true;
        int status = 0;
        pid_t result = 0;
        while ((result = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        // ECHILD means there is no child left to wait for, as when SIGCHLD is ignored and the
        // kernel reaps by itself, so it counts as reaped.
        if (result == pid || (result < 0 && errno == ECHILD)) reaped = true;
        return reaped;
    }

    // Whether the child exited within the bound.
    bool awaitExit(std::chrono::milliseconds bound) {
        if (tryReap()) return true;
        pollfd ready{.fd = pidfd.get(), .events = POLLIN, .revents = 0};
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // A signal restarts the loop with the time left to the fixed deadline: interrupted after
        // 500 ms of a 2000 ms bound, poll is called again with about 1500.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return tryReap();
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) continue;
            return tryReap();
        }
    }
};

PipedProcess::PipedProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipedProcess::PipedProcess(PipedProcess&&) noexcept = default;

PipedProcess& PipedProcess::operator=(PipedProcess&& other) noexcept {
    if (this != &other) {
        end();
        state_ = std::move(other.state_);
    }
    return *this;
}

PipedProcess::~PipedProcess() {
    end();
}

PipedProcess PipedProcess::start(const ProcessOptions& options) {
    const ChildProgram program(options);
    Pipe in = makePipe();
    Pipe out = makePipe();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) throwErrno("open", "/dev/null");
    FileDescriptor discard = aboveStandardStreams(FileDescriptor(devNull));
    Pipe report = makePipe();
    // O_NONBLOCK is set on the parent's read end alone; the child's write end is a separate open
    // file description and is unaffected.
    const int flags = ::fcntl(out.readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(out.readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) throwErrno("fcntl");

    const ChildStreams streams{in.readEnd.get(), out.writeEnd.get(), discard.get(), report.writeEnd.get()};
    const pid_t pid = forkChild([&] { program.exec(streams, ChildGrouping::ownProcessGroup); });
    auto state = std::make_unique<State>();
    state->pid = pid;
    // The parent's copies must go before awaitExec: while its own report write end is open, that
    // pipe never reaches end-of-file.
    report.writeEnd.reset();
    in.readEnd.reset();
    out.writeEnd.reset();
    discard.reset();
    if (std::optional<ChildReport> failure = ChildProgram::awaitExec(report.readEnd)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        state->reaped = true;
        program.throwStartError(*failure);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // No PipedProcess exists yet whose destructor would end the child, so it is killed and reaped
    // here before throwing.
    if (pidfd < 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throwErrno("pidfd_open");
    }
    state->pidfd.reset(pidfd);
    state->input = std::move(in.writeEnd);
    state->output = std::move(out.readEnd);
    return PipedProcess(std::move(state));
}

pid_t PipedProcess::pid() const {
    return state_->pid;
}

int PipedProcess::outputFd() const {
    return state_->output.get();
}

void PipedProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!state_->input.isOpen()) throw SystemError("write", EPIPE);
        // MSG_NOSIGNAL does not apply to pipes; a closed reader must not kill the whole program.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t previous;
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        const ssize_t written = ::write(state_->input.get(), bytes.data(), bytes.size());
        const int error = errno;
        // The failed write left a SIGPIPE pending on this thread; it is taken out before the old
        // mask returns, or it could be delivered then.
        if (written < 0 && error == EPIPE) {
            const timespec immediately{0, 0};
            while (::sigtimedwait(&pipeSignal, nullptr, &immediately) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (written < 0 && error == EINTR) continue;
        if (written < 0) throw SystemError("write", error);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PipedProcess::closeInput() {
    if (state_) state_->input.reset();
}

bool PipedProcess::hasExited() {
    return !state_ || state_->tryReap();
}

void PipedProcess::end() {
    if (!state_ || state_->reaped) return;
    state_->input.reset();
    ::kill(state_->pid, SIGTERM);
    if (!state_->awaitExit(terminationGrace)) {
        ::kill(state_->pid, SIGKILL);
        // SIGKILL cannot be caught, so this repeats one-second waits until the child has been
        // reaped.
        while (!state_->awaitExit(std::chrono::milliseconds(1000))) {
        }
    }
}

}  // namespace glim::sys
