/*
 * Answers lookups by scanning a flat list of records and following their parent ids; no tree is
 * stored. Results are copies, so they outlive changes to the list.
 */
#include "GlimCore/Subagents/SubagentTree.hpp"

#include <deque>
#include <unordered_set>

namespace glim {

std::optional<SubagentRecord> SubagentTree::record(const SessionID& id) const {
    for (const SubagentRecord& subagent : subagents) {
        if (subagent.id == id) return subagent;
    }
    return std::nullopt;
}

std::vector<SubagentRecord> SubagentTree::children(const SessionID& id) const {
    std::vector<SubagentRecord> result;
    for (const SubagentRecord& subagent : subagents) {
        if (subagent.parent == id) result.push_back(subagent);
    }
    return result;
}

std::vector<SubagentRecord> SubagentTree::descendants(const SessionID& id) const {
    std::vector<SubagentRecord> result;
    std::deque<SessionID> queue{id};
    // The starting id counts as seen, so a loop such as A to B to A ends and never lists the start
    // below itself.
    std::unordered_set<SessionID> seen{id};
    while (!queue.empty()) {
        const SessionID current = std::move(queue.front());
        queue.pop_front();
        for (const SubagentRecord& subagent : subagents) {
            // The parent is tested before the insert; the other way round, the first pass would
            // mark every record as seen and deeper levels would be lost.
            if (subagent.parent != current || !seen.insert(subagent.id).second) continue;
            result.push_back(subagent);
            queue.push_back(subagent.id);
        }
    }
    return result;
}

}  // namespace glim
