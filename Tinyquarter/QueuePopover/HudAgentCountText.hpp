#pragma once

#include "GlimCore/Store/Snapshot.hpp"

#include <string>

namespace glim::app {

// The HUD title line's count: "3 agents · 1 working", working as the office shows it (a session
// waiting on the owner is not working). No snapshot counts none.
std::string hudAgentCountText(const Snapshot* snapshot);

}  // namespace glim::app
