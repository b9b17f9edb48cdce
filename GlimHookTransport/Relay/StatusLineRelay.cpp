#include "GlimHookTransport/Relay/StatusLineRelay.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <string_view>

#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::hooks::StatusLineRelay {

namespace {

void spoolStatus(const std::string& spoolPath, const std::string& input, const RelayProcess& process) {
    try {
        nlohmann::ordered_json payload = json::parseOrderedJson(input);
        if (!payload.is_object()) return;
        payload["hook_event_name"] = "StatusLine";
        payload = HookRelay::stripStampedKeys(std::move(payload));
        if (process.captureStamp)
            payload = HookRelay::stampHost(std::move(payload), process.captureStamp(process.environment));
        HookRelay::appendToSpool(payload, spoolPath, HookRelay::observedLockWait,
                                 HookRelay::AnsweredLive::no);
    } catch (const std::exception&) {
        // The status line is shown whether or not it could be recorded.
    }
}

// The command's input is a socket rather than a pipe so that sending to a command that has
// already exited fails with EPIPE instead of raising SIGPIPE in whoever runs the relay.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        // A command that does not read all of its input is its own business.
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::int32_t exitCode(const sys::ExitStatus& status) {
    return status.kind == sys::ExitStatus::Kind::exited ? status.value : 128 + status.value;
}

}  // namespace

std::int32_t run(const std::string& spoolPath, const std::optional<std::string>& passthroughBase64, int input,
                 int output, int error, const RelayProcess& process) {
    std::string bytes;
    try {
        bytes = HookRelay::readAll(input);
    } catch (const std::exception&) {
        bytes.clear();
    }
    if (!HookRelay::isInternalRun(process.environment)) spoolStatus(spoolPath, bytes, process);

    if (!passthroughBase64) return 0;
    std::optional<std::string> command = sys::base64Decode(*passthroughBase64);
    if (!command || command->empty() || !sys::isValidUtf8(*command)) return 0;
    // A NUL would cut the command short of what the user wrote.
    if (command->find('\0') != std::string::npos) return 0;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
    sys::FileDescriptor readEnd(ends[0]);
    sys::FileDescriptor writeEnd(ends[1]);
    sys::ProcessOptions options;
    options.arguments = {"/bin/sh", "-c", *command};
    options.environment = sys::environmentFrom(process.environment);
    options.input = sys::InputDescriptor{readEnd.get()};
    options.output = sys::OutputDescriptor{output};
    options.errorOutput = sys::OutputDescriptor{error};
    // The command is part of the harness's status-line run, so whatever signals that run's group
    // reaches it as well.
    options.group = sys::ProcessGroup::shared;
    try {
        sys::Process shell = sys::Process::start(options);
        readEnd.reset();
        writeAll(writeEnd.get(), bytes);
        writeEnd.reset();
        return exitCode(shell.wait().status);
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace glim::hooks::StatusLineRelay
