#pragma once

namespace glim::app {

// The two global hot keys, as first run's tour and the settings tell them apart.
enum class Shortcut { office, hud };

}  // namespace glim::app
