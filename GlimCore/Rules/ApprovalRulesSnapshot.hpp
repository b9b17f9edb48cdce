#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Rules/ApprovalRule.hpp"

namespace glim {

// The rule store as the settings window shows it.
struct ApprovalRulesSnapshot {
    std::vector<ApprovalRule> rules;   // in stored order
    std::optional<std::string> error;  // the last load or save failure; rules are off while set

    bool operator==(const ApprovalRulesSnapshot&) const = default;
};

}  // namespace glim
