#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

namespace glim::app {

// The colour of a context window filled to `fraction`: green below half, blue below 0.8,
// amber below 0.95, red from there.
const Colour& contextPressureColour(double fraction);

}  // namespace glim::app
