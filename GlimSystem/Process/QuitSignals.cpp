/*
 * Carries quit signals into an event loop over a socket pair: the handler writes to one end, and
 * fd() and drain() serve the other. The pair is global, so it is opened before the handlers are
 * installed and closed after they are removed.
 */
#include "GlimSystem/Process/QuitSignals.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace glim::sys {
namespace {

// A signal handler reaches only globals.
std::array<int, 2> sockets = {-1, -1};
constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

void handle(int) {
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full socket drops the byte, but fd() is readable by then anyway.
    [[maybe_unused]] const auto written = ::write(sockets[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets.data()) != 0)
        throwErrno("socketpair");
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    for (int signal : quitSignals) std::signal(signal, SIG_DFL);
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets = {-1, -1};
}

int QuitSignals::fd() const {
    return sockets[1];
}

void QuitSignals::drain() const {
    char drained[16];
    // Ends when the emptied socket fails with EAGAIN instead of blocking.
    while (::read(sockets[1], drained, sizeof drained) > 0) {
    }
}

}  // namespace glim::sys
