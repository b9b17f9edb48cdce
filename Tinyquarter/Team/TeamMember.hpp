#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Subagents/SubagentTree.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// One member of a lead session's team: the lead at the root, every subagent under the member
// that started it. An immutable value; the team views only read it.
struct TeamMember {
    // Ordered by urgency: a smaller value is more urgent. Up to `unknown` a member is active,
    // from `done` on it is finished.
    enum class Standing { needsYou = 0, working, errored, idle, unknown, done, stopped, ended };

    SessionID id{};
    std::string name{};
    std::optional<std::string> role{};
    std::optional<std::string> modelName{};
    std::optional<std::string> effort{};
    Standing standing = Standing::unknown;
    SpriteVariantID variant{};
    std::optional<ModelIdentity> model{};
    std::optional<Date> startedAt{};
    std::optional<Date> endedAt{};  // only for finished standings
    std::optional<std::int64_t> contextUsed{};
    std::optional<std::string> task{};
    std::optional<std::string> finalReply{};
    std::optional<std::string> doing{};  // one short line of what a live member does now
    std::vector<TeamMember> children{};  // in display order
    std::optional<WatchBadge> watchBadge{};

    // This member or the first match below it, depth first; the pointer lives as long as this
    // tree.
    const TeamMember* find(const SessionID& target) const;
    // The members from this one down to the target's parent, target excluded; empty when this
    // is the target, none when the target is absent.
    std::optional<std::vector<const TeamMember*>> path(const SessionID& target) const;
    // Every member below, depth first in pre-order.
    std::vector<const TeamMember*> allDescendants() const;
    std::size_t descendantCount() const;
    // The most urgent team standing among the children; none without children.
    std::optional<Standing> descendantStanding() const;
    Standing teamStanding() const;
    // A copy whose every member carries the lookup's badge for its id.
    TeamMember withWatchBadges(
        const std::function<std::optional<WatchBadge>(const SessionID&)>& lookup) const;
    // The shape the views are built from: identities, names, standings, what each does, sprites
    // and badges, but no texts that change with time, tasks or replies.
    std::string layoutKey() const;

    // The lead's team from the harness's record and the live sessions; none when no subagent
    // was gathered.
    static std::optional<TeamMember> buildRoster(const SessionID& lead,
                                                 const std::optional<SubagentTree>& tree,
                                                 const Snapshot& snapshot);

    bool operator==(const TeamMember&) const = default;
};

// "needs you", "working", …, "ended · no finish recorded".
std::string standingLabel(TeamMember::Standing standing);
// Accepts 0 to 7 and nothing else.
std::optional<TeamMember::Standing> standingFromRawValue(int rawValue);
int rawValue(TeamMember::Standing standing);
bool isActive(TeamMember::Standing standing);

}  // namespace glim::app
