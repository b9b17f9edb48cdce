#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Subagents/SubagentTree.hpp"

namespace glim::codex {

// The team of a Codex session read from the rollouts: every subagent rollout names its spawning
// thread in its first line. Each rollout is read in two bounded pieces, its head and its tail,
// and read again only when its size or modification date changes.
//
// Any thread may call tree(); the lock guards only the caches and is never held while reading.
class SubagentTreeReader {
public:
    static constexpr std::int64_t headBytes = 64 * 1024;
    static constexpr std::int64_t tailBytes = 256 * 1024;

    struct Meta {
        std::string id;
        std::optional<std::string> parent{};
        std::optional<std::string> name{};
        std::optional<std::string> role{};
        std::optional<Date> startedAt{};

        bool operator==(const Meta&) const = default;
    };

    struct Detail {
        std::optional<std::string> model{};
        std::optional<std::string> effort{};
        std::optional<SubagentRecord::Ending> ending{};
        std::optional<Date> lastActivityAt{};
        std::optional<std::int64_t> contextUsed{};
        std::optional<std::string> task{};
        std::optional<std::string> finalReply{};

        bool operator==(const Detail&) const = default;
    };

    // The tree holding `session`, rooted at its top-most ancestor, with the descendants whose
    // rollout changed within `window` seconds of `now` (the session's own always counts). None
    // when the session's rollout is not found or no descendant qualifies.
    std::optional<SubagentTree> tree(const SessionID& session, const std::string& sessionsRoot, double window,
                                     Date now);

    // Whether a user message is text Codex injected rather than the owner's own words.
    static bool isInjectedUserMessage(std::string_view text);

private:
    template <class Value>
    struct Cached {
        std::int64_t size = 0;
        Date modified{};
        Value value{};
    };

    std::optional<Meta> meta(const RolloutFiles::File& file);
    Detail detail(const RolloutFiles::File& file);

    std::mutex mutex_;
    std::map<std::string, Cached<std::optional<Meta>>> metas_;
    std::map<std::string, Cached<Detail>> details_;
};

}  // namespace glim::codex
