#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Model/Identifiers.hpp"

#include <functional>
#include <vector>

namespace glim::app {

// The order of a floor's sessions: those needing the user first (blocked, errored, working,
// then the rest, ties in snapshot order), each followed by the subagents it started. Every
// session is placed exactly once, whatever parent links the sessions claim: a cycle of parents
// is placed from its first member in that order.
std::vector<SessionID> floorOrder(const std::vector<const Agent*>& agents,
                                  const std::function<AgentState(const Agent&)>& shownState);

}  // namespace glim::app
