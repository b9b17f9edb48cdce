#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/Activity/SessionLog.hpp"
#include "Tinyquarter/QueuePopover/Seams/SessionRailView.hpp"

#include <memory>

namespace glim::app {

// An agent's log as the card builder sees its activity, with its turn starts and the card's note.
SessionLog sessionLog(const Agent& agent, const std::optional<std::string>& note);

// The HUD inspector's Activity tab: the activity rail over the inspected agent.
std::unique_ptr<SessionRailView> makeSessionRail();

}  // namespace glim::app
