#pragma once

#include "GlimCore/Agent/Agent.hpp"

#include <string>
#include <string_view>

namespace glim::scene {

bool isChildVariant(std::string_view variant);
// Appends "-child" unless it is there already.
std::string childVariant(std::string_view variant);

// The variant an agent is drawn with everywhere: its own, marked as a child for a sub-agent.
SpriteVariantID officeVariant(const Agent& agent);
// Pass-through agents are drawn faded.
double officeOpacity(const Agent& agent);

}  // namespace glim::scene
