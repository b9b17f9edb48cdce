#include "GlimHookTransport/Relay/StatusLineRelay.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include <fmt/format.h>

#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Text/Utf8.hpp"

extern char** environ;

namespace glim::hooks::StatusLineRelay {

namespace {

// A line for whoever reads the relay's errors; one that cannot be written is let go, since the
// status line is shown regardless.
void say(int error, std::string_view line) {
    sys::tryWriteAll(error, line);
}

void spoolStatus(const std::string& spoolPath, const std::string& input, const RelayProcess& process,
                 int error) {
    // Too long for one spool line: not worth parsing, and said, as the hook relay says it.
    if (input.size() > longestSpoolLine) {
        say(error,
            fmt::format(
                "glim: status line is longer than a spool line may be ({} bytes); it was not recorded\n",
                longestSpoolLine));
        return;
    }
    try {
        nlohmann::ordered_json payload = json::parseOrderedJson(input, json::Numbers::asWritten);
        if (!payload.is_object()) return;
        payload["hook_event_name"] = "StatusLine";
        payload = HookRelay::stripStampedKeys(std::move(payload));
        if (process.captureStamp)
            payload = HookRelay::stampHost(std::move(payload), process.captureStamp(process.environment));
        HookRelay::appendToSpool(payload, spoolPath, HookRelay::statusLineLockWait,
                                 HookRelay::AnsweredLive::no);
    } catch (const std::exception&) {
        // The status line is shown whether or not it could be recorded.
    }
}

// The command's standard input is `stdinReadEnd`; nullopt when it could not start. The relay
// spawns on its own rather than through sys::Process: posix_spawn shares the relay's memory until
// the exec, where sys::Process forks a copy of it first, which measured about 0.7 ms more on every
// status-line run. The child gets SIGPIPE's default action back and an empty signal mask, and it
// stays in the relay's process group, so whatever signals the harness's run reaches it too.
std::optional<pid_t> spawnShell(const std::string& command, int stdinReadEnd, int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    ::posix_spawn_file_actions_adddup2(&actions, stdinReadEnd, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const char* shell = "/bin/sh";
    char* arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                         nullptr};
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, shell, &actions, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return std::nullopt;
    return pid;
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

std::int32_t waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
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
    if (!HookRelay::isInternalRun(process.environment)) spoolStatus(spoolPath, bytes, process, error);

    if (!passthroughBase64) return 0;
    std::optional<std::string> command = sys::base64Decode(*passthroughBase64);
    if (!command || command->empty() || !sys::isValidUtf8(*command)) return 0;
    // A NUL would cut the command short of what the user wrote.
    if (command->find('\0') != std::string::npos) return 0;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
    sys::FileDescriptor readEnd(ends[0]);
    sys::FileDescriptor writeEnd(ends[1]);
    std::optional<pid_t> pid = spawnShell(*command, readEnd.get(), output, error);
    readEnd.reset();
    if (!pid) return 1;
    writeAll(writeEnd.get(), bytes);
    writeEnd.reset();
    return waitFor(*pid);
}

}  // namespace glim::hooks::StatusLineRelay
