#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GlimSystem/Time/Date.hpp"

// Finding Codex's rollout files and reading what their first line says of the session.
namespace glim::codex::RolloutFiles {

struct File {
    std::string path;
    std::int64_t size = 0;
    Date modified{};

    bool operator==(const File&) const = default;
};

// What a rollout's "session_meta" line says.
struct SessionMeta {
    std::string sessionID;
    std::string workingDirectory;  // an absolute path
    Date startedAt{};
    std::optional<std::string> parentThreadID{};
    std::optional<std::string> displayHint{};

    bool operator==(const SessionMeta&) const = default;
};

// Codex writes its first line in a few tens of kilobytes; a longer one is not a session's.
inline constexpr std::size_t firstLineLimit = 256 * 1024;
// The longest line of a followed rollout that is read, its line feed included; a longer one is
// skipped.
inline constexpr std::size_t followedLineLimit = 8 * 1024 * 1024;

// The UUID that ends a rollout file's name, before its extension.
std::optional<std::string> fileSessionID(const std::string& path);

// Regular files named "rollout-*.jsonl" under the root, hidden entries skipped, in walk order.
// Empty when the root cannot be walked.
std::vector<File> list(const std::string& root);
// Those modified at or after the cut-off.
std::vector<std::string> active(const std::string& root, Date cutoff);
// The `count` most recently modified, newest first.
std::vector<std::string> recent(const std::string& root, std::size_t count);

// The file's first line, when it ends within the limit. nullopt when the file cannot be read.
std::optional<std::string> firstLine(const std::string& path, std::size_t limit = firstLineLimit);

// Throws AdapterError "cannot open <path>" or "no session_meta in <name>". `now` stands in for a
// missing timestamp, `currentDirectory` for a missing working directory.
SessionMeta readSessionMeta(const std::string& path, Date now, const std::string& currentDirectory);

}  // namespace glim::codex::RolloutFiles
