#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Subagents/SubagentTree.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace glim::claude {

// Lists the subagents Claude Code keeps beside a session's transcript: for DIR/ID.jsonl, the
// pairs agent-AGENT.meta.json and agent-AGENT.jsonl in DIR/ID/subagents/. Each record comes from
// its meta file and from a bounded head and tail of its transcript, and is cached until either
// file changes, since the same trees are asked for again and again.
//
// Thread-safe. The lock guards only the cache, for one lookup or one store; listing, examining
// and reading files happen outside it.
class SubagentTreeReader {
public:
    static constexpr std::size_t headBytes = 65'536;
    static constexpr std::size_t tailBytes = 262'144;
    // Meta files hold a few short facts; larger ones are not read.
    static constexpr std::size_t maximumMetaFileSize = 1 << 20;
    static constexpr std::size_t taskLength = 600;
    static constexpr std::size_t replyLength = 2000;

    SubagentTreeReader() = default;
    SubagentTreeReader(const SubagentTreeReader&) = delete;
    SubagentTreeReader& operator=(const SubagentTreeReader&) = delete;

    // Nothing when the path does not end in ".jsonl", the folder cannot be listed or no
    // subagent has a readable meta file. Records are ordered by start, those without one last,
    // ties by identifier. Neither a meta file nor a transcript is read through a symbolic link.
    std::optional<SubagentTree> tree(const SessionID& root, const std::string& transcriptPath);

private:
    // Both files' attributes when the record was built; the transcript's are absent when it
    // could not be examined.
    struct Stamp {
        sys::PathInfo meta;
        std::optional<sys::PathInfo> log;

        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::optional<SubagentRecord> record;  // nothing for an unreadable meta file
    };

    std::optional<SubagentRecord> record(const std::string& agent, const SessionID& root,
                                         const std::string& metaPath, const std::string& transcriptPath);

    std::mutex mutex_;
    // Keyed by root and meta file path: the root enters the record as its default parent.
    std::map<std::pair<SessionID, std::string>, Entry> cache_;
};

}  // namespace glim::claude
