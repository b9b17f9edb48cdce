#pragma once

#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"
#include "Tinyquarter/QueueSeams/UnwatchedWarningView.hpp"

#include <string>
#include <vector>

namespace glim::app {

// "Codex", "Codex and pi", "Codex, pi and Claude Code".
std::string naturalNameList(const std::vector<std::string>& names);

// What an empty list says: whether something else waits (owed work, a deferred hand-off) and
// which harnesses are watched or blind.
std::string emptyQueueText(SurfacePresentation presentation, bool somethingElseWaits,
                           const IntegrationWatchSummary& watch);

}  // namespace glim::app
