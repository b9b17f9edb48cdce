#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Rules/ApprovalRuleContext.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One stored "always allow" answer: this command, in this repository, for this harness.
struct ApprovalRule {
    static constexpr std::size_t harnessNameLimit = 100;

    UUID id{};
    // Canonical file-URL text, so that spelling never decides whether a rule applies.
    std::string repository{};
    HarnessID harness{};
    // The harness's display name when the rule was made, control characters escaped.
    std::string harnessName{};
    ApprovalRuleMatch match = ApprovalRuleMatch::exact;
    // The whole normalized command (exact) or its prefix command (prefix).
    std::string command{};
    Date createdAt{};
    std::optional<Date> lastUsedAt{};  // set by the rule store when the rule answers a request

    // A new rule with a random id for the context's repository, harness and command. Throws the
    // command's RuleCommand::prefixRefusal for a prefix rule it does not allow.
    static ApprovalRule make(const ApprovalRuleContext& context, std::string_view harnessName,
                             ApprovalRuleMatch match, Date createdAt);

    // Same repository and harness, and the command matches word for word: the whole command
    // (exact) or its first words (prefix). A stored command that no longer normalizes matches
    // nothing, and neither does a stored prefix rule that could no longer be made from its own
    // command (one ending in an option, or a wrapper whose program it does not name). Destructive
    // commands never match, since they have no context.
    bool matches(const ApprovalRuleContext& context) const;

    bool operator==(const ApprovalRule&) const = default;
};

// As approval-rules.json stores it: {"id","repository","harness","harnessName","match","command",
// "createdAt","lastUsedAt"?}, dates as seconds since 2001. Reading normalises "repository" to its
// canonical text and requires every key but "lastUsedAt"; it does not re-apply the making rules.
nlohmann::ordered_json toJson(const ApprovalRule& rule);
void fromJson(const nlohmann::json& json, ApprovalRule& rule);

}  // namespace glim
