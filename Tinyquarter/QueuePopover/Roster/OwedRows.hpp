#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterRowContext.hpp"

#include <string>

namespace glim::app::owed {

// The session's title, else its harness's display name, else the harness identifier.
std::string title(const Agent& agent, const Snapshot* snapshot);
// "Went idle owing 2 gated steps." for an idle session, "Owing 1 question." otherwise.
std::string sentence(const Agent& agent, const AgentState& shown);

// One session that still owes work: its character, title and age, what it owes, the first
// three operations denied in its name, and buttons to copy its resume command and open it.
RosterRow row(const Agent& agent, const RosterRowContext& context);

}  // namespace glim::app::owed
