/*
 * Writes a ToolCall as a JSON object and reads it back under the same keys. The tool name, the
 * activity and the file paths are required on reading, while the remaining fields may be absent,
 * so a key must be changed in both functions together.
 */
#include "GlimCore/Model/ToolCall.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

nlohmann::ordered_json toJson(const ToolCall& value) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["rawName"] = value.rawName;
    object["activity"] = toJson(value.activity);
    json::setOptional(object, "operation", value.operation);
    // Written even when the list is empty, because fromJson requires the key.
    object["filePaths"] = json::encode(value.filePaths);
    json::setOptional(object, "callID", value.callID);
    json::setOptional(object, "summary", value.summary);
    json::setOptional(object, "shellCommand", value.shellCommand);
    json::setOptional(object, "argumentsFingerprint", value.argumentsFingerprint);
    json::setOptional(object, "failureFingerprint", value.failureFingerprint);
    json::setOptional(object, "outcomeReported", value.outcomeReported);
    return object;
}

// Fields are assigned one after another, so if a read throws, those before it already hold their
// new values and value must not be used as a complete call.
void fromJson(const nlohmann::json& json, ToolCall& value) {
    value.rawName = json::required<std::string>(json, "rawName");
    value.activity = json::required<Activity>(json, "activity");
    value.operation = json::optional<std::string>(json, "operation");
    value.filePaths = json::required<std::vector<std::string>>(json, "filePaths");
    value.callID = json::optional<std::string>(json, "callID");
    value.summary = json::optional<std::string>(json, "summary");
    value.shellCommand = json::optional<std::string>(json, "shellCommand");
    value.argumentsFingerprint = json::optional<std::string>(json, "argumentsFingerprint");
    value.failureFingerprint = json::optional<std::string>(json, "failureFingerprint");
    value.outcomeReported = json::optional<bool>(json, "outcomeReported");
}

}  // namespace glim
