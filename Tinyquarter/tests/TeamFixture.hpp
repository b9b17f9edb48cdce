/*
 * Short builders for the records, live agents and view members that team tests put together. All
 * of them turn a plain name into an id through sid(), so a test can name a member once and later
 * find it again with the same string. Names are taken from that string too, which makes them
 * predictable in labels and tooltips.
 */
#pragma once

#include "GlimScene/tests/OfficeFixtures.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <optional>
#include <string>
#include <vector>

// Teams as the harness records them and as live sessions show them, for the team views' tests.
namespace glim::app::teamfx {

namespace fx = scene::fixtures;

inline SessionID sid(const std::string& native) {
    return fx::session("claude-code", native);
}

// A record counts as finished unless told otherwise; pass std::nullopt for one that has no ending.
inline SubagentRecord record(
    const std::string& native, const std::string& parent,
    std::optional<SubagentRecord::Ending> ending = SubagentRecord::Ending::finished) {
    SubagentRecord made;
    made.id = sid(native);
    made.parent = sid(parent);
    made.name = native;
    made.ending = ending;
    return made;
}

inline SubagentTree tree(const std::string& root, std::vector<SubagentRecord> records) {
    return {sid(root), std::move(records)};
}

inline Agent live(const std::string& native, AgentState state,
                  std::optional<std::string> parent = std::nullopt, std::string variant = "claude") {
    Agent agent = fx::agent(sid(native), std::move(state), 10, std::move(variant));
    // Without a parent the agent's parentSessionID keeps whatever fx::agent gave it.
    if (parent) agent.info.parentSessionID = sid(*parent);
    return agent;
}

// A member as the views read it, without a tree behind it.
inline TeamMember member(const std::string& native, TeamMember::Standing standing,
                         std::vector<TeamMember> children = {}) {
    TeamMember made;
    made.id = sid(native);
    made.name = native;
    made.standing = standing;
    made.variant = {"claude-child"};
    // Children are taken by value and moved in, so later changes to the caller's own copy do not
    // reach this tree.
    made.children = std::move(children);
    return made;
}

inline std::vector<std::string> childNames(const TeamMember& parent) {
    std::vector<std::string> names;
    for (const auto& child : parent.children) names.push_back(child.name);
    return names;
}

}  // namespace glim::app::teamfx
