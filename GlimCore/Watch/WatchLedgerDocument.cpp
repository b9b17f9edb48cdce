/*
 * Maps the Watch ledger document to JSON and back, with one toJson and fromJson pair for each
 * struct and the whole document's pair last. Writing fills an ordered object, so keys come out in
 * the order of the assignments. Reading takes each member by its key; a required member that is
 * missing or malformed fails the whole read, which WatchLedger::readDocument logs and passes on.
 * Rules between members are not checked here.
 */
#include "GlimCore/Watch/WatchLedgerDocument.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/LocationJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

using Document = WatchLedgerDocument;

nlohmann::ordered_json toJson(const Document::Pair& pair) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["source"] = toJson(pair.source);
    object["watcher"] = toJson(pair.watcher);
    object["recipient"] = pair.recipient;
    // Left out when absent, so a pair without an endpoint stays distinct from one that names an
    // endpoint; Pair's equality compares this member too.
    json::setOptional(object, "endpoint", pair.endpoint);
    return object;
}

void fromJson(const nlohmann::json& json, Document::Pair& pair) {
    pair.source = json::required<HarnessID>(json, "source");
    pair.watcher = json::required<HarnessID>(json, "watcher");
    pair.recipient = json::required<std::string>(json, "recipient");
    pair.endpoint = json::optional<std::string>(json, "endpoint");
}

nlohmann::ordered_json toJson(const Document::Selection& selection) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = json::encode(selection.id);
    object["session"] = toJson(selection.session);
    object["provider"] = toJson(selection.provider);
    object["startedAt"] = json::encode(selection.startedAt);
    json::setOptional(object, "budgetStoppedAt", selection.budgetStoppedAt);
    json::setOptional(object, "stopLetterAt", selection.stopLetterAt);
    // Absent, false and true are three different states. Selection's equality tells absent from
    // false, so writing false for an absent value would change the document.
    json::setOptional(object, "stopLetterStarted", selection.stopLetterStarted);
    json::setOptional(object, "checkpoint", selection.checkpoint);
    return object;
}

void fromJson(const nlohmann::json& json, Document::Selection& selection) {
    selection.id = json::required<UUID>(json, "id");
    selection.session = json::required<SessionID>(json, "session");
    selection.provider = json::required<WatchProvider>(json, "provider");
    selection.startedAt = json::required<Date>(json, "startedAt");
    // The four members from here on may be missing from the file; making one of them required
    // would stop ledgers that lack it from decoding.
    selection.budgetStoppedAt = json::optional<Date>(json, "budgetStoppedAt");
    selection.stopLetterAt = json::optional<Date>(json, "stopLetterAt");
    selection.stopLetterStarted = json::optional<bool>(json, "stopLetterStarted");
    selection.checkpoint = json::optional<Date>(json, "checkpoint");
}

nlohmann::ordered_json toJson(const Document::EndNote& note) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["session"] = toJson(note.session);
    object["completedAt"] = json::encode(note.completedAt);
    json::setOptional(object, "letter", note.letter);
    json::setOptional(object, "unavailableReason", note.unavailableReason);
    return object;
}

void fromJson(const nlohmann::json& json, Document::EndNote& note) {
    note.session = json::required<SessionID>(json, "session");
    note.completedAt = json::required<Date>(json, "completedAt");
    // Neither this member nor the next is demanded, and nothing here ties them together: a note
    // with a letter, a reason, both or neither decodes.
    note.letter = json::optional<WatchLetter>(json, "letter");
    note.unavailableReason = json::optional<std::string>(json, "unavailableReason");
}

nlohmann::ordered_json toJson(const Document::RepositoryRule& rule) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = json::encode(rule.id);
    object["repository"] = rule.repository;
    object["source"] = toJson(rule.source);
    object["provider"] = toJson(rule.provider);
    object["createdAt"] = json::encode(rule.createdAt);
    return object;
}

void fromJson(const nlohmann::json& json, Document::RepositoryRule& rule) {
    rule.id = json::required<UUID>(json, "id");
    // Read through requiredLocation, while toJson writes the string as it is held, so the member
    // must already be in its canonical form when a rule is stored.
    rule.repository = requiredLocation(json, "repository");
    rule.source = json::required<HarnessID>(json, "source");
    rule.provider = json::required<WatchProvider>(json, "provider");
    rule.createdAt = json::required<Date>(json, "createdAt");
}

nlohmann::ordered_json toJson(const Document::SessionSpend& spend) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["session"] = toJson(spend.session);
    // Entries form a list, so a file may name one session twice; nothing here merges them, and
    // whoever looks up a count has to settle which entry holds.
    object["calls"] = spend.calls;
    return object;
}

void fromJson(const nlohmann::json& json, Document::SessionSpend& spend) {
    spend.session = json::required<SessionID>(json, "session");
    spend.calls = json::required<std::int64_t>(json, "calls");
}

nlohmann::ordered_json toJson(const Document::DaySpend& spend) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // An instant, not a calendar date: 1 March at UTC+1 starts at 23:00 UTC on 28 February. The
    // same date in another zone gives another instant.
    object["day"] = json::encode(spend.day);
    object["calls"] = spend.calls;
    return object;
}

void fromJson(const nlohmann::json& json, Document::DaySpend& spend) {
    spend.day = json::required<Date>(json, "day");
    spend.calls = json::required<std::int64_t>(json, "calls");
}

nlohmann::ordered_json toJson(const Document& document) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["version"] = document.version;
    object["pairs"] = json::encode(document.pairs);
    object["selections"] = json::encode(document.selections);
    object["sessionSpend"] = json::encode(document.sessionSpend);
    // The map holds one DaySpend per watcher, so there is room for a single day's count each, not
    // for a history.
    object["dailySpend"] = json::encode(document.dailySpend);
    object["endNotes"] = json::encode(document.endNotes);
    json::setOptional(object, "repositoryRules", document.repositoryRules);
    json::setOptional(object, "repositoryOptOuts", document.repositoryOptOuts);
    return object;
}

void fromJson(const nlohmann::json& json, Document& document) {
    // Any version number is accepted here; readDocument compares it with currentVersion before
    // decoding, so another caller would have to check for itself.
    document.version = json::required<std::int64_t>(json, "version");
    document.pairs = json::required<std::vector<Document::Pair>>(json, "pairs");
    document.selections = json::required<std::vector<Document::Selection>>(json, "selections");
    document.sessionSpend = json::required<std::vector<Document::SessionSpend>>(json, "sessionSpend");
    document.dailySpend = json::required<std::map<std::string, Document::DaySpend>>(json, "dailySpend");
    document.endNotes = json::required<std::vector<Document::EndNote>>(json, "endNotes");
    // Optional along with the next member, so a ledger without these two keys still decodes under
    // the same version.
    document.repositoryRules = json::optional<std::vector<Document::RepositoryRule>>(json, "repositoryRules");
    document.repositoryOptOuts = json::optional<std::vector<SessionID>>(json, "repositoryOptOuts");
}

}  // namespace glim
