#pragma once

#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"

namespace glim::sim {

// A reading that recognises five literal patterns, one finding per pattern found, naming every
// numbered line that holds it.
ScriptExplanation simulatedExplanation(const ScriptSource& script);

}  // namespace glim::sim
