#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What a session's character says in its bubble: the question it is asking, else what it last
// said; nothing while its request touches a file that may hold secrets.
std::optional<std::string> speechBubbleText(const SessionCard& card, const QueueItem* request = nullptr);

}  // namespace glim::app
