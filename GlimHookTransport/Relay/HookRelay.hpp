#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimHookTransport/Decision/HookDialect.hpp"

namespace glim::hooks {

using Environment = std::map<std::string, std::string>;

// What the relay stamps into a payload: the hooked process (the relay's parent) and its host.
struct HostStamp {
    std::optional<SessionHost> host{};
    std::optional<std::int32_t> processID{};
    std::optional<std::uint64_t> processStartedAt{};  // whole seconds since 1970

    bool operator==(const HostStamp&) const = default;
};

// Where a run's reply goes. A run settles its reply once: the first emit decides, later ones
// do nothing.
struct ReplyOutput {
    int fd = STDOUT_FILENO;
    bool settled = false;
    // Bytes of a reply reached the output: the harness holds a decision whatever happens next.
    bool wroteReply = false;
};

// The process a relay runs in, spelled out so that tests can place a run anywhere.
struct RelayProcess {
    Environment environment{};
    // Called once per forwarded payload.
    std::function<HostStamp(const Environment&)> captureStamp{};

    // This process's environment, and the stamp of its parent.
    static RelayProcess current();
};

// The relay a harness runs for each hook: observed events go to the spool, permission requests
// and Stop hooks to the decision socket, and the reply is printed in the dialect's words. Every
// path that cannot reach the application prints the dialect's fallback, so the harness is never
// worse off than without a relay.
namespace HookRelay {

// Runs the program starts itself carry this set to "1"; the relay leaves them alone.
inline constexpr std::string_view internalRunVariable = "GLIMAGENTS_INTERNAL_RUN";
// Hook records wait for a busy spool for up to 2 s (every harness gives a hook several seconds)
// before they are written beside it to be folded in later, which costs the reader's order by stamp
// a little. A status line is drawn only after it is recorded and a newer one follows soon, so it
// waits briefly.
inline constexpr std::chrono::milliseconds recordLockWait{2000};
inline constexpr std::chrono::milliseconds statusLineLockWait{25};
inline constexpr double stopDecisionTimeout = 5;

bool isInternalRun(const Environment& environment);

// Reads the payload from `input` and prints at most one reply. Throws what reading, parsing or
// the spool throw, after the fallback reply was settled; output.wroteReply then tells whether
// the harness already holds a decision. Input longer than one spool line may be
// (longestSpoolLine) is read no further and refused with AdapterError::io, neither asked nor
// spooled.
void run(const std::string& spoolPath, const std::optional<std::string>& socketPath, int input,
         ReplyOutput& output, const HookDialect& dialect, const RelayProcess& process);

// Removes "glim_host", "glim_process_id", "glim_process_started_at" and "glim_native", which
// only the relay may write.
nlohmann::ordered_json stripStampedKeys(nlohmann::ordered_json object);

// For an object: removes the harness's "glim_host", "glim_process_id" and
// "glim_process_started_at" and writes the stamp's present fields under those keys. Any other
// value comes back unchanged.
nlohmann::ordered_json stampHost(nlohmann::ordered_json payload, const HostStamp& stamp);

// The process and its start time as /proc tells them, and its host (no expected start time).
HostStamp captureStamp(pid_t processID, const Environment& environment);

// Settles the run's reply: the first call writes a present reply unchanged (no line feed added)
// and marks the output settled even for nullopt; later calls do nothing. Throws SystemError
// when the reply cannot be written.
void emit(const std::optional<std::string>& reply, ReplyOutput& output);

// Everything up to end of file, or nullopt as soon as more than `limit` bytes came (the rest is
// left unread); throws SystemError on a read error.
std::optional<std::string> readUpTo(int fd, std::size_t limit);

// Everything up to end of file; throws SystemError on a read error.
std::string readAll(int fd);

}  // namespace HookRelay

}  // namespace glim::hooks
