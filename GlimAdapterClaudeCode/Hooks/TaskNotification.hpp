#pragma once

#include <optional>
#include <string>

namespace glim::claude {

// Whether a submitted prompt is only Claude Code telling the agent that background work
// finished (one or more "<task-notification>" blocks and blank space), not a turn of the owner.
// A block without its closing marker makes the prompt the owner's.
bool isTaskNotification(const std::optional<std::string>& prompt);

}  // namespace glim::claude
