#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// A harness asking permission for one operation. Its identity is `id`; equality still compares
// every field, so a request whose location was completed differs from the one first reported.
struct ApprovalRequest {
    ApprovalID id{};
    SessionID session{};
    // What the interface shows and risk classification examines: a shell command's text, or a
    // tool with its argument text.
    std::string operation{};
    std::optional<std::string> toolName{};  // the harness's own tool name
    std::optional<std::string> shellCommand{};
    std::optional<std::string> summary{};
    std::vector<std::string> filePaths{};  // as the harness names them
    std::optional<std::vector<ApprovalFileChange>> proposedChanges{};
    Date requestedAt{};
    std::optional<SessionLocation> whereToGo{};
    bool answerable = false;  // false when it can only be answered in the harness
    // The adapter confirmed that filePaths are the operation's real targets, so they are checked
    // against protected paths even when the adapter does not promise file paths.
    std::optional<bool> filePathsVerified{};
    // Why approving with one action is withheld ("too long to show whole"); makes the request
    // destructive.
    std::optional<std::string> oneTapWithheld{};
    // The whole operation, examined in place of a shortened `operation`.
    std::optional<std::string> classifiedOperation{};
    // The harness stopped waiting here once answered in its own prompt; what it records of the
    // answer ends the request.
    bool answeredInTerminal = false;

    // Builds the request with a summary that is blank after trimming white space stored as
    // absent; a summary with content is kept untrimmed. Aggregate initialisation, as decoding
    // does, keeps the summary as given.
    static ApprovalRequest make(ApprovalRequest fields);

    bool operator==(const ApprovalRequest&) const = default;
};

// All fifteen keys in field order, absent fields and a false "answeredInTerminal" left out; "id",
// "session", "operation", "filePaths", "requestedAt" and "answerable" are required when reading.
nlohmann::ordered_json toJson(const ApprovalRequest& request);
void fromJson(const nlohmann::json& json, ApprovalRequest& request);

}  // namespace glim
