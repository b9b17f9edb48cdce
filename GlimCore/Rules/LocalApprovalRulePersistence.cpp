/*
 * Keeps the rules as one versioned JSON document in a single file. load accepts the file whole or
 * not at all, and save writes the whole list again. Both apply the same count and byte limits, so
 * a list too large to be read back is refused before it is written.
 */
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"

#include <cerrno>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "GlimCore/Rules/RuleCommand.hpp"
#include "GlimCore/Rules/RuleError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

bool isAbsoluteFileURL(const std::string& text) {
    const std::optional<std::string> path = sys::pathFromFileURL(text);
    return path && path->starts_with('/');
}

void checkStoredRules(const std::vector<ApprovalRule>& rules) {
    if (rules.size() > LocalApprovalRulePersistence::maximumRules)
        throw RuleError(RuleError::Kind::invalidFile);
    // Ids must be unique because the store finds rules by id: with a duplicate, recordUse would
    // stamp only the first, while removeRule would drop both. One bad rule refuses the whole file.
    std::set<UUID> ids;
    for (const ApprovalRule& rule : rules) {
        if (!ids.insert(rule.id).second || !isAbsoluteFileURL(rule.repository) ||
            !RuleCommand::normalized(rule.command))
            throw RuleError(RuleError::Kind::invalidFile);
    }
}

}  // namespace

LocalApprovalRulePersistence::LocalApprovalRulePersistence(const std::string& directory)
    : directory_(directory), path_(directory + "/" + fileName) {}

std::vector<ApprovalRule> LocalApprovalRulePersistence::load() {
    std::string bytes;
    try {
        bytes = sys::readFile(path_, maximumBytes);
    } catch (const sys::FileTooLargeError&) {
        throw RuleError(RuleError::Kind::invalidFile);
    } catch (const sys::SystemError& error) {
        // No file means that there are no saved rules, so the list is empty. Other errors must go
        // on to the store, which then marks the load as failed; an empty list in their place would
        // let the next save replace a file that could not be read.
        if (error.code() == ENOENT) return {};
        throw;
    }
    Document document = json::decode<Document>(json::parseJson(bytes));
    if (document.version != currentVersion) throw RuleError(RuleError::Kind::invalidFile);
    checkStoredRules(document.rules);
    return std::move(document.rules);
}

void LocalApprovalRulePersistence::save(const std::vector<ApprovalRule>& rules) {
    // Both limits are checked before the disk is touched, so a refused save leaves the earlier
    // file in place.
    if (rules.size() > maximumRules) throw RuleError(RuleError::Kind::limit);
    const std::string bytes = json::writeJson(toJson(Document{.version = currentVersion, .rules = rules}));
    if (bytes.size() > maximumBytes) throw RuleError(RuleError::Kind::limit);
    // Needed on each save, since the directory may not exist yet. The modes 0700 and 0600 give
    // access to the file's owner only.
    sys::createDirectories(directory_, 0700);
    sys::writeFileAtomically(path_, bytes, sys::AtomicWriteOptions{.mode = 0600});
}

nlohmann::ordered_json toJson(const LocalApprovalRulePersistence::Document& document) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["version"] = document.version;
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    // The array keeps the list's order, which matters after loading: applyRules uses the first
    // rule that matches.
    for (const ApprovalRule& rule : document.rules) rules.push_back(toJson(rule));
    json["rules"] = std::move(rules);
    return json;
}

void fromJson(const nlohmann::json& json, LocalApprovalRulePersistence::Document& document) {
    document = LocalApprovalRulePersistence::Document{
        .version = json::required<std::int64_t>(json, "version"),
        .rules = json::required<std::vector<ApprovalRule>>(json, "rules"),
    };
}

}  // namespace glim
