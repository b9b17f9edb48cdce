#pragma once

#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <memory>

namespace glim::app {

class AgentIconRenderer;

// The office's character art for a queue surface's avatars; none when the art cannot be read,
// and the surface draws dots (the shell reports the missing art itself).
std::shared_ptr<AgentIconRenderer> queueIconRenderer(const SurfaceContext& context);

}  // namespace glim::app
