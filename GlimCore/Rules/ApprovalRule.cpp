/*
 * Turns a request's context into a rule, tests stored rules against later contexts, and carries
 * rules to and from JSON. What make stores is plain command text; matches normalizes that text
 * again through RuleCommand and compares words with the context's, so both sides are split the
 * same way.
 */
#include "GlimCore/Rules/ApprovalRule.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/LocationJson.hpp"
#include "GlimCore/Rules/RuleError.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim {

ApprovalRule ApprovalRule::make(const ApprovalRuleContext& context, std::string_view harnessName,
                                ApprovalRuleMatch match, Date createdAt) {
    // Checked before prefixCommand is used below. An exact rule has no such refusal: it takes the
    // context's whole command text.
    if (match == ApprovalRuleMatch::prefix) {
        if (const std::optional<RuleError::Kind> refusal = context.command.prefixRefusal())
            throw RuleError(*refusal);
    }
    // The name is escaped first and cut second, so the stored text stays within 100 graphemes with
    // its escapes counted.
    return ApprovalRule{
        .id = UUID::random(),
        .repository = context.repository,
        .harness = context.harness,
        .harnessName = sys::prefixGraphemes(escapeControlCharacters(harnessName, TabsAndLineFeeds::escape),
                                            harnessNameLimit),
        .match = match,
        .command = match == ApprovalRuleMatch::exact ? context.command.text : context.command.prefixCommand(),
        .createdAt = createdAt,
        .lastUsedAt = std::nullopt,
    };
}

bool ApprovalRule::matches(const ApprovalRuleContext& context) const {
    // Plain string equality is enough because both sides hold canonical text: a context's root
    // goes through canonicalFileURLText, a loaded rule's through requiredLocation.
    if (repository != context.repository || harness != context.harness) return false;
    const std::optional<RuleCommand> ruleCommand = RuleCommand::normalized(command);
    if (!ruleCommand) return false;
    const std::vector<std::string>& ruleWords = ruleCommand->words;
    const std::vector<std::string>& words = context.command.words;
    switch (match) {
        case ApprovalRuleMatch::exact:
            return ruleWords == words;
        case ApprovalRuleMatch::prefix:
            // The size test must come before std::equal, which would otherwise read past the end
            // of a shorter request. Whole words are compared: the rule "npm run test" matches "npm
            // run test --watch" (3 of 4 words) but not "npm run tests".
            return ruleCommand->allowsPrefixRule() && ruleWords.size() <= words.size() &&
                   std::equal(ruleWords.begin(), ruleWords.end(), words.begin());
    }
    return false;
}

nlohmann::ordered_json toJson(const ApprovalRule& rule) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = json::encode(rule.id);
    json["repository"] = rule.repository;
    json["harness"] = toJson(rule.harness);
    json["harnessName"] = rule.harnessName;
    json["match"] = toJson(rule.match);
    json["command"] = rule.command;
    json["createdAt"] = json::encode(rule.createdAt);
    json::setOptional(json, "lastUsedAt", rule.lastUsedAt);
    return json;
}

void fromJson(const nlohmann::json& json, ApprovalRule& rule) {
    // The new value is built in full before the assignment, so a key that fails to read throws and
    // leaves the target as it was.
    rule = ApprovalRule{
        .id = json::required<UUID>(json, "id"),
        .repository = requiredLocation(json, "repository"),
        .harness = json::required<HarnessID>(json, "harness"),
        .harnessName = json::required<std::string>(json, "harnessName"),
        .match = json::required<ApprovalRuleMatch>(json, "match"),
        .command = json::required<std::string>(json, "command"),
        .createdAt = json::required<Date>(json, "createdAt"),
        .lastUsedAt = json::optional<Date>(json, "lastUsedAt"),
    };
}

}  // namespace glim
