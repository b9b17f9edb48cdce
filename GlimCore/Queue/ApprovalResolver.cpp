/*
 * Adapts the resolver to the two callbacks the rule store takes; each lambda owns a copy of the
 * shared pointer, keeping the resolver alive with them.
 */
#include "GlimCore/Queue/ApprovalResolver.hpp"

#include <utility>

namespace glim {

ApprovalRuleStore::Resolver ruleStoreResolver(std::shared_ptr<ApprovalResolver> resolver) {
    return ApprovalRuleStore::Resolver{
        .capabilities = [resolver](const HarnessID& harness) { return resolver->capabilities(harness); },
        .resolve = [resolver](const ApprovalDecision& decision,
                              const ApprovalRequest& request) { resolver->resolve(decision, request); },
    };
}

}  // namespace glim
