#pragma once

#include <memory>
#include <optional>
#include <string>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Rules/ApprovalRuleStore.hpp"

namespace glim {

// Where the approval queue sends decisions, answers, declines and pass-throughs: each goes to
// the harness of the request's session. May be called from any thread, calls may overlap, and
// the throwing members block until the harness took the answer or refused it.
class ApprovalResolver {
public:
    ApprovalResolver() = default;
    ApprovalResolver(const ApprovalResolver&) = delete;
    ApprovalResolver& operator=(const ApprovalResolver&) = delete;
    virtual ~ApprovalResolver() = default;

    // Absent for a harness that nothing here can reach.
    virtual std::optional<AdapterCapabilities> capabilities(const HarnessID& harness) = 0;
    virtual void resolve(const ApprovalDecision& decision, const ApprovalRequest& request) = 0;
    virtual void answer(const InputRequest& request, const InputAnswer& answer) = 0;
    virtual void decline(const InputRequest& request, const std::string& reason) = 0;
    // Whether the request can be handed back to its harness from here.
    virtual bool canAnswer(const PendingRequest& request) = 0;
    virtual void passThrough(const PendingRequest& request) = 0;
};

// What the rule store needs of the resolver, routed through it.
ApprovalRuleStore::Resolver ruleStoreResolver(std::shared_ptr<ApprovalResolver> resolver);

}  // namespace glim
