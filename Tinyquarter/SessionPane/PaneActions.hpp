#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Queue/ResolutionOutcome.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"

#include <functional>
#include <string>
#include <variant>

namespace glim::app {

// How a pane hands a decision to its host. The host runs the queue call away from the GUI
// thread and calls the reply back on it, once; a reply that comes after the pane moved on
// changes nothing.
using OutcomeReply = std::function<void(ResolutionOutcome)>;
using AlwaysAllowAction = std::function<void(const QueueItem&, ApprovalRuleMatch, OutcomeReply)>;
using DenyWithReasonAction = std::function<void(const QueueItem&, const std::string& reason, OutcomeReply)>;

// Whether the outcome ended the request with that resolution.
template <class Resolution>
bool resolvedAs(const ResolutionOutcome& outcome) {
    const auto* resolved = std::get_if<ResolutionOutcome::Resolved>(&outcome.value);
    return resolved && std::holds_alternative<Resolution>(resolved->resolution.value);
}

}  // namespace glim::app
