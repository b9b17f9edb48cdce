#pragma once

#include <vector>

#include "GlimCore/Rules/ApprovalRule.hpp"

namespace glim {

// Where the rule store keeps its rules. Both calls block and may throw; the store calls them
// without holding its lock.
class ApprovalRulePersistence {
public:
    virtual ~ApprovalRulePersistence() = default;

    // The saved rules in stored order.
    virtual std::vector<ApprovalRule> load() = 0;
    // Replaces the saved rules with these, in this order.
    virtual void save(const std::vector<ApprovalRule>& rules) = 0;
};

}  // namespace glim
