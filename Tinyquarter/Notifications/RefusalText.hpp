#pragma once

#include "GlimCore/Queue/ResolutionOutcome.hpp"

#include <optional>
#include <string>

namespace glim::app {

struct RefusalText {
    std::string title;
    std::string body;

    bool operator==(const RefusalText&) const = default;
};

// What the owner is told when a notification's Approve (`approving`) or Deny did not settle its
// request: why, and that it still waits. None when the queue settled it or it had gone.
std::optional<RefusalText> refusalText(const ResolutionOutcome& outcome, bool approving);

}  // namespace glim::app
