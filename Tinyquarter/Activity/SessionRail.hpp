#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/QueueSeams/SessionRailView.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <memory>

namespace glim::app {

// The HUD inspector's Activity tab: the activity rail over the inspected agent.
std::unique_ptr<SessionRailView> makeSessionRail();

}  // namespace glim::app
