#pragma once

#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <functional>
#include <string>

namespace glim::app {

// The queue surface's sentence for an outcome and the palette colour it is shown in.
struct OutcomeSentence {
    std::string text;
    Colour colour;
};

using OutcomeWording = std::function<OutcomeSentence(const ResolutionOutcome&)>;

}  // namespace glim::app
