/*
 * Sorts sessions by the priority of their shown state, groups them under parents present on the
 * same floor, then walks each family depth first. A session whose parent is elsewhere starts a
 * family of its own.
 */
#include "Tinyquarter/QueuePopover/Roster/FloorOrder.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace glim::app {

std::vector<SessionID> floorOrder(const std::vector<const Agent*>& agents,
                                  const std::function<AgentState(const Agent&)>& shownState) {
    std::vector<const Agent*> sorted = agents;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Agent* a, const Agent* b) {
        return shownState(*a).priority() > shownState(*b).priority();
    });
    std::set<SessionID> onFloor;
    for (const Agent* agent : sorted) onFloor.insert(agent->id);
    const auto parentOnFloor = [&](const Agent& agent) -> const SessionID* {
        const auto& parent = agent.info.parentSessionID;
        return parent && onFloor.contains(*parent) ? &*parent : nullptr;
    };
    // Filled in sorted order, so siblings keep their priority order.
    std::map<SessionID, std::vector<SessionID>> children;
    for (const Agent* agent : sorted)
        if (const SessionID* parent = parentOnFloor(*agent)) children[*parent].push_back(agent->id);

    std::vector<SessionID> order;
    std::set<SessionID> placed;
    const std::function<void(const SessionID&)> place = [&](const SessionID& session) {
        // Stops repeats, and ends the recursion when parent links form a loop.
        if (!placed.insert(session).second) return;
        order.push_back(session);
        if (const auto found = children.find(session); found != children.end())
            for (const SessionID& child : found->second) place(child);
    };
    for (const Agent* agent : sorted)
        if (parentOnFloor(*agent) == nullptr) place(agent->id);
    // Catches loops: if A and B name each other as parent, neither starts a family above, so this
    // pass places A, then B.
    for (const Agent* agent : sorted) place(agent->id);
    return order;
}

}  // namespace glim::app
