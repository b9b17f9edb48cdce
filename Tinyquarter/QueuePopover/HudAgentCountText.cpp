/*
 * Builds the HUD's count line from a snapshot, with zeros when there is none.
 */
#include "Tinyquarter/QueuePopover/HudAgentCountText.hpp"

#include <algorithm>

namespace glim::app {

std::string hudAgentCountText(const Snapshot* snapshot) {
    std::size_t agents = 0;
    std::size_t working = 0;
    if (snapshot) {
        agents = snapshot->agents.size();
        // Read once and handed to shownState for each agent, since the pending requests decide
        // whether a session shows as working. One agent gives "1 agent", zero gives "0 agents".
        const auto pending = snapshot->pendingRequests();
        working = static_cast<std::size_t>(
            std::count_if(snapshot->agents.begin(), snapshot->agents.end(), [&](const auto& agent) {
                return std::holds_alternative<AgentState::Working>(
                    snapshot->shownState(*agent, pending).value);
            }));
    }
    return std::to_string(agents) + (agents == 1 ? " agent" : " agents") + " · " + std::to_string(working) +
           " working";
}

}  // namespace glim::app
