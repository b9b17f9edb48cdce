#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace glim::claude {

// Claude Code's folder of running sessions: one small JSON file per session naming its process.
// A plain value that keeps nothing between reads.
struct LiveSessionRegistry {
    // Registry files are a few hundred bytes; larger ones are skipped unread.
    static constexpr std::size_t maximumRowFileSize = 64 * 1024;

    struct Row {
        std::int32_t pid = 0;
        std::string sessionId{};

        bool operator==(const Row&) const = default;
    };

    // Session identifiers whose rows name a live process, and those whose rows all name a dead
    // one. No identifier is in both.
    struct Listing {
        std::set<std::string> live{};
        std::set<std::string> dead{};

        bool operator==(const Listing&) const = default;
    };

    std::string directory{};

    // Nothing when the folder cannot be listed to its end or holds no usable row. Files are read when
    // their extension is exactly "json"; unreadable or undecodable ones are skipped, as are
    // rows with a pid below 1 or an empty session identifier.
    std::optional<Listing> read(const std::function<bool(pid_t)>& isAlive) const;

    bool operator==(const LiveSessionRegistry&) const = default;
};

}  // namespace glim::claude
