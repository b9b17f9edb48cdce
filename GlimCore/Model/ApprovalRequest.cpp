/*
 * Prepares approval requests and carries them to and from JSON. Only make looks at what a field
 * says; the JSON functions pass the summary on as it stands. Reading replaces the whole request,
 * so an optional field missing from the JSON does not keep its earlier value.
 */
#include "GlimCore/Model/ApprovalRequest.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {

ApprovalRequest ApprovalRequest::make(ApprovalRequest fields) {
    // The trimmed text is only tested, not stored: "  " becomes absent, while " ok " keeps its
    // spaces.
    if (fields.summary && sys::trimmed(*fields.summary).empty()) fields.summary.reset();
    return fields;
}

nlohmann::ordered_json toJson(const ApprovalRequest& request) {
    // ordered_json keeps insertion order, so the order of the statements below is the order of the
    // keys.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = toJson(request.id);
    json["session"] = toJson(request.session);
    json["operation"] = request.operation;
    json::setOptional(json, "toolName", request.toolName);
    json::setOptional(json, "shellCommand", request.shellCommand);
    json::setOptional(json, "summary", request.summary);
    // Written even when the list is empty, because reading requires the key.
    json["filePaths"] = json::encode(request.filePaths);
    json::setOptional(json, "proposedChanges", request.proposedChanges);
    json["requestedAt"] = json::encode(request.requestedAt);
    json::setOptional(json, "whereToGo", request.whereToGo);
    json["answerable"] = request.answerable;
    json::setOptional(json, "filePathsVerified", request.filePathsVerified);
    json::setOptional(json, "oneTapWithheld", request.oneTapWithheld);
    json::setOptional(json, "classifiedOperation", request.classifiedOperation);
    // Reading turns the missing key back into false, so both values survive a round trip.
    if (request.answeredInTerminal) json["answeredInTerminal"] = true;
    return json;
}

void fromJson(const nlohmann::json& json, ApprovalRequest& request) {
    // Designated initialisers must follow the order of declaration and are evaluated in it, so of
    // several bad fields the first one declared is reported. The temporary is complete before the
    // assignment, so a throw leaves request as it was.
    request = ApprovalRequest{
        .id = json::required<ApprovalID>(json, "id"),
        .session = json::required<SessionID>(json, "session"),
        .operation = json::required<std::string>(json, "operation"),
        .toolName = json::optional<std::string>(json, "toolName"),
        .shellCommand = json::optional<std::string>(json, "shellCommand"),
        .summary = json::optional<std::string>(json, "summary"),
        .filePaths = json::required<std::vector<std::string>>(json, "filePaths"),
        .proposedChanges = json::optional<std::vector<ApprovalFileChange>>(json, "proposedChanges"),
        .requestedAt = json::required<Date>(json, "requestedAt"),
        .whereToGo = json::optional<SessionLocation>(json, "whereToGo"),
        .answerable = json::required<bool>(json, "answerable"),
        .filePathsVerified = json::optional<bool>(json, "filePathsVerified"),
        .oneTapWithheld = json::optional<std::string>(json, "oneTapWithheld"),
        .classifiedOperation = json::optional<std::string>(json, "classifiedOperation"),
        .answeredInTerminal = json::optional<bool>(json, "answeredInTerminal").value_or(false),
    };
}

}  // namespace glim
