#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Model/TokenUsage.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::zcode {

// Reader of ZCode's per-session model-io files ("model-io-<session>.jsonl" in its rollout folder):
// the newest record that says anything, condensed into a reading. Only the file's tail is read, so
// a call costs the same however long the file has grown. Never writes; every failure gives nothing.
class ZcodeRollout {
public:
    static constexpr std::size_t tailBytes = 262'144;

    struct Reading {
        std::optional<std::string> model{};
        std::optional<std::string> provider{};
        std::optional<std::int64_t> contextUsed{};
        std::optional<TokenUsage> latest{};
        std::optional<std::string> spokenText{};
        Date reportedAt{};

        bool operator==(const Reading&) const = default;
    };

    explicit ZcodeRollout(std::string directory) : directory_(std::move(directory)) {}

    const std::string& directory() const { return directory_; }

    // The session's file; nothing for an identifier that could leave the folder or end the path
    // early (a "/" or a NUL in it).
    std::optional<std::string> filePath(const std::string& session) const;
    // The newest usable reading of the session's file, read as a regular file and never through a
    // symbolic link of its own. `now` stands in for a missing or unreadable completion time.
    std::optional<Reading> latestReading(const std::string& session, Date now) const;

    // The reading of one line, nothing when it does not decode or carries nothing.
    static std::optional<Reading> reading(std::string_view line, Date now);

private:
    std::string directory_;
};

}  // namespace glim::zcode
