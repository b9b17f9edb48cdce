#pragma once

#include <optional>
#include <string>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Rules/RuleCommand.hpp"

namespace glim {

struct Agent;

// What a rule for one request would be made of. Only a single plain shell command, answerable
// from here, touching no named file, not destructive to the classifier from the request's directory
// or its session's, and run inside its session's repository has a context; every other request can
// neither get nor match a rule.
struct ApprovalRuleContext {
    // Canonical file-URL text of the repository root with symbolic links, "." and ".." resolved.
    std::string repository;
    HarnessID harness;
    RuleCommand command;

    // The request's context, or nothing when no rule may be offered. `agent` is the agent of
    // the request's session, when known. Resolves symbolic links on the file system; a path
    // that cannot be resolved gives nothing.
    static std::optional<ApprovalRuleContext> forRequest(
        const ApprovalRequest& request, const Agent* agent,
        const std::optional<AdapterCapabilities>& capabilities, const RiskClassifier& classifier);

    bool operator==(const ApprovalRuleContext&) const = default;
};

}  // namespace glim
