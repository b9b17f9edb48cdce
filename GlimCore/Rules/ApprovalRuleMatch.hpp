#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim {

// How a rule's command is compared with a request's.
enum class ApprovalRuleMatch {
    exact,   // the same words
    prefix,  // the rule's words begin the request's
};

inline constexpr std::array<ApprovalRuleMatch, 2> allApprovalRuleMatches = {ApprovalRuleMatch::exact,
                                                                            ApprovalRuleMatch::prefix};

std::string_view toString(ApprovalRuleMatch match);
std::optional<ApprovalRuleMatch> parseApprovalRuleMatch(std::string_view rawValue);

// Written as the raw value; any other string fails to decode.
nlohmann::ordered_json toJson(ApprovalRuleMatch match);
void fromJson(const nlohmann::json& json, ApprovalRuleMatch& match);

}  // namespace glim
