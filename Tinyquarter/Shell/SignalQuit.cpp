#include "Tinyquarter/Shell/SignalQuit.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <array>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace glim::app {
namespace {

std::array<int, 2> sockets = {-1, -1};
constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

void handle(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(sockets[0], &byte, 1);
}

}  // namespace

SignalQuit::SignalQuit(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets.data()) != 0) {
        throw sys::SystemError("socketpair", errno);
    }
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char drained[16];
        while (::read(sockets[1], drained, sizeof drained) > 0) {
        }
        if (quit_) quit_();
    });
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals) ::sigaction(signal, &action, nullptr);
}

SignalQuit::~SignalQuit() {
    for (int signal : quitSignals) std::signal(signal, SIG_DFL);
    delete notifier_;
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets = {-1, -1};
}

}  // namespace glim::app
