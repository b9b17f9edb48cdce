#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Subagents/SubagentRecord.hpp"

namespace glim {

// The subagents known for one lead session, at every depth, in the order the adapter found them.
// Duplicate ids and loops of parents are tolerated by every lookup.
struct SubagentTree {
    SessionID root{};
    std::vector<SubagentRecord> subagents{};
    // The lead's title as the harness keeps it, so the lead is named by it after it has ended.
    std::optional<std::string> rootTitle{};

    // The first record with that id.
    std::optional<SubagentRecord> record(const SessionID& id) const;
    // Every record whose parent is that id, in list order.
    std::vector<SubagentRecord> children(const SessionID& id) const;
    // Everything below that id, breadth first, each id at most once.
    std::vector<SubagentRecord> descendants(const SessionID& id) const;

    bool operator==(const SubagentTree&) const = default;
};

}  // namespace glim
