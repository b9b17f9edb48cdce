/*
 * Maps a letter and its nested parts to and from JSON, with a toJson and fromJson pair for each
 * type. The key strings are the stored format, so a key must change in both directions at once,
 * and renaming one cuts off files already written. Objects are built as ordered_json, which keeps
 * insertion order, so the order of assignments is the order of keys in the output.
 */
#include "GlimCore/Watch/WatchLetter.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/LocationJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const WatchLetter::Location& location) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["path"] = location.path;
    object["lines"] = json::encode(location.lines);
    return object;
}

void fromJson(const nlohmann::json& json, WatchLetter::Location& location) {
    location.path = json::required<std::string>(json, "path");
    // The key is required even for a whole-file location, which is written as an empty list, not
    // left out.
    location.lines = json::required<std::vector<std::int64_t>>(json, "lines");
}

nlohmann::ordered_json toJson(const WatchLetter::Finding& finding) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["title"] = finding.title;
    object["why"] = finding.why;
    json::setOptional(object, "location", finding.location);
    json::setOptional(object, "teammate", finding.teammate);
    return object;
}

void fromJson(const nlohmann::json& json, WatchLetter::Finding& finding) {
    finding.title = json::required<std::string>(json, "title");
    finding.why = json::required<std::string>(json, "why");
    finding.location = json::optional<WatchLetter::Location>(json, "location");
    finding.teammate = json::optional<std::string>(json, "teammate");
}

nlohmann::ordered_json toJson(const WatchLetter& letter) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["watcher"] = toJson(letter.watcher);
    object["session"] = toJson(letter.session);
    object["completedAt"] = json::encode(letter.completedAt);
    object["findings"] = json::encode(letter.findings);
    json::setOptional(object, "model", letter.model);
    json::setOptional(object, "evidenceLimits", letter.evidenceLimits);
    json::setOptional(object, "workingDirectory", letter.workingDirectory);
    json::setOptional(object, "watchedSince", letter.watchedSince);
    json::setOptional(object, "sessionTitle", letter.sessionTitle);
    json::setOptional(object, "sourceHarnessName", letter.sourceHarnessName);
    return object;
}

// Fills the letter field by field, so an exception from a required field leaves it partly
// overwritten; use the object only after a normal return.
void fromJson(const nlohmann::json& json, WatchLetter& letter) {
    letter.watcher = json::required<HarnessIdentity>(json, "watcher");
    letter.session = json::required<SessionID>(json, "session");
    letter.completedAt = json::required<Date>(json, "completedAt");
    letter.findings = json::required<std::vector<WatchLetter::Finding>>(json, "findings");
    letter.model = json::optional<std::string>(json, "model");
    letter.evidenceLimits = json::optional<std::vector<std::string>>(json, "evidenceLimits");
    // Read through optionalLocation() rather than as a plain string, because the field must hold
    // canonical file-URL text.
    letter.workingDirectory = optionalLocation(json, "workingDirectory");
    // These last fields are empty until delivery, so a letter stored before then must load without
    // them.
    letter.watchedSince = json::optional<Date>(json, "watchedSince");
    letter.sessionTitle = json::optional<std::string>(json, "sessionTitle");
    letter.sourceHarnessName = json::optional<std::string>(json, "sourceHarnessName");
}

}  // namespace glim
