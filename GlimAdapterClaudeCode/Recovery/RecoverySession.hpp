#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim::claude {

// One running Claude Code process as its live-session file describes it.
struct RecoverySession {
    pid_t pid = 0;
    std::string sessionId{};
    std::string cwd{};
    // As the file gives it (milliseconds since 1970); compared, never converted.
    double startedAt = 0;
    std::optional<std::string> messagingSocketPath{};
    std::optional<std::int64_t> peerProtocol{};
    std::optional<std::string> status{};
    std::optional<std::string> entrypoint{};

    // Nothing for bytes that are no JSON object, lack a required key or hold a key of the wrong
    // type; keys not named here are ignored.
    static std::optional<RecoverySession> decode(std::string_view bytes);

    bool operator==(const RecoverySession&) const = default;
};

}  // namespace glim::claude
