#pragma once

#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "Tinyquarter/OutcomeText/OutcomeWording.hpp"

namespace glim::app {

// The one sentence, and its palette colour, shown after the user acted on a request: in the
// queue surface's message line, the session pane's status line and the office's notice.
OutcomeSentence resolutionOutcomeMessage(const ResolutionOutcome& outcome);

}  // namespace glim::app
