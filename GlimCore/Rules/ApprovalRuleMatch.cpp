/*
 * Converts the match kind to and from its raw text. The parser has no table of its own but
 * compares toString of each entry in allApprovalRuleMatches, so a new kind needs both a case and
 * an entry there to be read back.
 */
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"

#include <string>

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

std::string_view toString(ApprovalRuleMatch match) {
    switch (match) {
        case ApprovalRuleMatch::exact:
            return "exact";
        case ApprovalRuleMatch::prefix:
            return "prefix";
    }
    return "exact";
}

std::optional<ApprovalRuleMatch> parseApprovalRuleMatch(std::string_view rawValue) {
    for (ApprovalRuleMatch match : allApprovalRuleMatches) {
        if (toString(match) == rawValue) return match;
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(ApprovalRuleMatch match) {
    return std::string(toString(match));
}

void fromJson(const nlohmann::json& json, ApprovalRuleMatch& match) {
    match = decodeRawValue(json, &parseApprovalRuleMatch, "ApprovalRuleMatch");
}

}  // namespace glim
