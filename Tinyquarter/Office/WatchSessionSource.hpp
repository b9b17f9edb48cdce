#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace glim::app {

struct TeamMember;

// What a Watch says of one session: the selection that covers it and how.
struct WatchSessionInfo {
    WatchLedger::Selection selection{};
    // None while the Watch is stopped at its budget, finishing its final letter, or its watcher
    // harness has no adapter.
    std::optional<WatchBadge> badge{};
    // Other sessions the selection covers through subagent links.
    std::int64_t linkedSubagents = 0;
    // Where the selection's watcher stands, and its name.
    std::optional<SessionID> post{};
    std::optional<std::string> postName{};
    std::int64_t calls = 0;
    std::int64_t callLimit = 0;
    bool isRoot = true;
    // The covering harness's name when it reports no subagent links.
    std::optional<std::string> sourceWithoutLinks{};
    // The selection's watcher harness has no adapter here.
    bool watcherUnavailable = false;

    // "Watched Codex", "Watch stopped at budget", "Final Watch letter queued", …
    std::string stateLine() const;
    // "Covers this session", "Covers the parent session and 2 linked subagents", …
    std::string coverageLine() const;
    // "Since 4m 5s · 2 of 4 letter attempts used"; no "Since" part without a badge.
    std::string usageLine(Date now) const;

    bool operator==(const WatchSessionInfo&) const = default;
};

// The line the session detail shows under its title: the state, the coverage, "Standing behind"
// the post when it has a name, and the usage, joined by " · ".
std::string watchStatusText(const WatchSessionInfo& info, Date now);

// Which sessions are watched and how.
class WatchSessionSource {
public:
    virtual ~WatchSessionSource() = default;
    // None for a session nobody watches. `members`: the team the session may stand in.
    virtual std::optional<WatchSessionInfo> sessionInfo(const SessionID& session,
                                                        const TeamMember* members) const = 0;
};

}  // namespace glim::app
