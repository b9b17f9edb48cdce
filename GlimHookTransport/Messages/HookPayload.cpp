#include "GlimHookTransport/Messages/HookPayload.hpp"

#include <string_view>
#include <utility>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {
namespace {

const nlohmann::json* presentMember(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<JSONObject> optionalObject(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = presentMember(object, key);
    if (!member) return std::nullopt;
    try {
        return decodeJSONObject(*member);
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

std::optional<JSONValue> optionalValue(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = presentMember(object, key);
    if (!member) return std::nullopt;
    return decodeJSONValue(*member);
}

void setObject(nlohmann::ordered_json& json, const char* key, const std::optional<JSONObject>& object) {
    if (object) json[key] = toJson(*object);
}

void setValue(nlohmann::ordered_json& json, const char* key, const std::optional<JSONValue>& value) {
    if (value) json[key] = toJson(*value);
}

// The member as a string, when the object has one under that key.
const std::string* stringMember(const JSONObject& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    return found->second.json.get_ptr<const std::string*>();
}

const std::string* nonEmptyStringMember(const JSONObject& object, const std::string& key) {
    const std::string* text = stringMember(object, key);
    return text && !text->empty() ? text : nullptr;
}

}  // namespace

nlohmann::ordered_json toJson(const HookPayload::Model& model) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json::setOptional(json, "id", model.id);
    json::setOptional(json, "display_name", model.displayName);
    return json;
}

void fromJson(const nlohmann::json& json, HookPayload::Model& model) {
    if (json.is_string()) {
        model = HookPayload::Model{.id = json.get<std::string>()};
        return;
    }
    if (!json.is_object()) throw DecodingError::typeMismatch("a string or an object");
    model.id = json::optional<std::string>(json, "id");
    model.displayName = json::optional<std::string>(json, "display_name");
}

nlohmann::ordered_json toJson(const HookPayload::Effort& effort) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json::setOptional(json, "level", effort.level);
    return json;
}

void fromJson(const nlohmann::json& json, HookPayload::Effort& effort) {
    if (json.is_string()) {
        effort = HookPayload::Effort{.level = json.get<std::string>()};
        return;
    }
    if (!json.is_object()) throw DecodingError::typeMismatch("a string or an object");
    effort.level = json::optional<std::string>(json, "level");
}

nlohmann::ordered_json toJson(const HookPayload::ContextWindow::CurrentUsage& usage) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json::setOptional(json, "input_tokens", usage.inputTokens);
    json::setOptional(json, "output_tokens", usage.outputTokens);
    json::setOptional(json, "cache_creation_input_tokens", usage.cacheCreationInputTokens);
    json::setOptional(json, "cache_read_input_tokens", usage.cacheReadInputTokens);
    return json;
}

void fromJson(const nlohmann::json& json, HookPayload::ContextWindow::CurrentUsage& usage) {
    usage.inputTokens = json::optional<std::int64_t>(json, "input_tokens");
    usage.outputTokens = json::optional<std::int64_t>(json, "output_tokens");
    usage.cacheCreationInputTokens = json::optional<std::int64_t>(json, "cache_creation_input_tokens");
    usage.cacheReadInputTokens = json::optional<std::int64_t>(json, "cache_read_input_tokens");
}

nlohmann::ordered_json toJson(const HookPayload::ContextWindow& window) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json::setOptional(json, "total_input_tokens", window.totalInputTokens);
    json::setOptional(json, "total_output_tokens", window.totalOutputTokens);
    json::setOptional(json, "context_window_size", window.contextWindowSize);
    json::setOptional(json, "used_percentage", window.usedPercentage);
    json::setOptional(json, "current_usage", window.currentUsage);
    return json;
}

void fromJson(const nlohmann::json& json, HookPayload::ContextWindow& window) {
    window.totalInputTokens = json::optional<std::int64_t>(json, "total_input_tokens");
    window.totalOutputTokens = json::optional<std::int64_t>(json, "total_output_tokens");
    window.contextWindowSize = json::optional<std::int64_t>(json, "context_window_size");
    window.usedPercentage = json::optional<double>(json, "used_percentage");
    window.currentUsage = json::optional<HookPayload::ContextWindow::CurrentUsage>(json, "current_usage");
}

nlohmann::ordered_json toJson(const HookPayload& payload) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["hook_event_name"] = payload.hookEventName;
    json["session_id"] = payload.sessionID;
    json::setOptional(json, "cwd", payload.cwd);
    json::setOptional(json, "glim_host", payload.glimHost);
    json::setOptional(json, "glim_process_id", payload.glimProcessID);
    json::setOptional(json, "glim_process_started_at", payload.glimProcessStartedAt);
    json::setOptional(json, "transcript_path", payload.transcriptPath);
    json::setOptional(json, "permission_mode", payload.permissionMode);
    json::setOptional(json, "source", payload.source);
    json::setOptional(json, "trigger", payload.trigger);
    json::setOptional(json, "reason", payload.reason);
    json::setOptional(json, "will_retry", payload.willRetry);
    json::setOptional(json, "tool_name", payload.toolName);
    setObject(json, "tool_input", payload.toolInput);
    json::setOptional(json, "tool_use_id", payload.toolUseID);
    json::setOptional(json, "call_id", payload.callID);
    json::setOptional(json, "turn_id", payload.turnID);
    json::setOptional(json, "agent_id", payload.agentID);
    json::setOptional(json, "agent_type", payload.agentType);
    json::setOptional(json, "agent_transcript_path", payload.agentTranscriptPath);
    json::setOptional(json, "prompt", payload.prompt);
    json::setOptional(json, "failure_fingerprint", payload.failureFingerprint);
    json::setOptional(json, "message", payload.message);
    json::setOptional(json, "stop_hook_active", payload.stopHookActive);
    json::setOptional(json, "last_assistant_message", payload.lastAssistantMessage);
    setValue(json, "tool_response", payload.toolResponse);
    json::setOptional(json, "tool_result_preview", payload.toolResultPreview);
    setValue(json, "error", payload.error);
    setValue(json, "error_details", payload.errorDetails);
    json::setOptional(json, "is_interrupt", payload.isInterrupt);
    json::setOptional(json, "model", payload.model);
    json::setOptional(json, "provider", payload.provider);
    json::setOptional(json, "effort", payload.effort);
    json::setOptional(json, "context_window", payload.contextWindow);
    setObject(json, "glim_native", payload.native);
    return json;
}

void fromJson(const nlohmann::json& json, HookPayload& payload) {
    // Read in key order so that the error names the first offending key.
    HookPayload decoded;
    decoded.hookEventName = json::required<std::string>(json, "hook_event_name");
    decoded.sessionID = json::required<std::string>(json, "session_id");
    decoded.cwd = json::optional<std::string>(json, "cwd");
    decoded.glimHost = json::optional<SessionHost>(json, "glim_host");
    decoded.glimProcessID = json::optional<std::int32_t>(json, "glim_process_id");
    decoded.glimProcessStartedAt = json::optional<std::uint64_t>(json, "glim_process_started_at");
    decoded.transcriptPath = json::optional<std::string>(json, "transcript_path");
    decoded.permissionMode = json::optional<std::string>(json, "permission_mode");
    decoded.source = json::optional<std::string>(json, "source");
    decoded.trigger = json::optional<std::string>(json, "trigger");
    decoded.reason = json::optional<std::string>(json, "reason");
    decoded.willRetry = json::optional<bool>(json, "will_retry");
    decoded.toolName = json::optional<std::string>(json, "tool_name");
    decoded.toolInput = optionalObject(json, "tool_input");
    decoded.toolUseID = json::optional<std::string>(json, "tool_use_id");
    decoded.callID = json::optional<std::string>(json, "call_id");
    decoded.turnID = json::optional<std::string>(json, "turn_id");
    decoded.agentID = json::optional<std::string>(json, "agent_id");
    decoded.agentType = json::optional<std::string>(json, "agent_type");
    decoded.agentTranscriptPath = json::optional<std::string>(json, "agent_transcript_path");
    decoded.prompt = json::optional<std::string>(json, "prompt");
    decoded.failureFingerprint = json::optional<std::string>(json, "failure_fingerprint");
    decoded.message = json::optional<std::string>(json, "message");
    decoded.stopHookActive = json::optional<bool>(json, "stop_hook_active");
    decoded.lastAssistantMessage = json::optional<std::string>(json, "last_assistant_message");
    decoded.toolResponse = optionalValue(json, "tool_response");
    decoded.toolResultPreview = json::optional<std::string>(json, "tool_result_preview");
    decoded.error = optionalValue(json, "error");
    decoded.errorDetails = optionalValue(json, "error_details");
    decoded.isInterrupt = json::optional<bool>(json, "is_interrupt");
    decoded.model = json::optional<HookPayload::Model>(json, "model");
    decoded.provider = json::optional<std::string>(json, "provider");
    decoded.effort = json::optional<HookPayload::Effort>(json, "effort");
    decoded.contextWindow = json::optional<HookPayload::ContextWindow>(json, "context_window");
    decoded.native = optionalObject(json, "glim_native");
    payload = std::move(decoded);
}

std::optional<SessionHost> HookPayload::sessionHost(const SessionHostLookup& lookup) const {
    if (glimHost) return glimHost;
    if (!glimProcessID || !glimProcessStartedAt || !lookup) return std::nullopt;
    return lookup(*glimProcessID, static_cast<double>(*glimProcessStartedAt), {});
}

bool HookPayload::runsInSessionDirectory() const {
    if (!cwd || !cwd->starts_with('/') || cwd->find('\0') != std::string::npos) return false;
    if (!toolInput) return true;
    for (const char* key : {"cwd", "workdir", "working_directory", "workingDirectory"}) {
        if (toolInput->contains(key)) return false;
    }
    return true;
}

std::string HookPayload::correlationKey() const {
    if (toolUseID) return *toolUseID;
    if (callID) return *callID;
    if (turnID) return *turnID;
    return sessionID + ":" + hookEventName;
}

std::optional<std::string> HookPayload::toolCallID() const {
    return toolUseID ? toolUseID : callID;
}

std::optional<std::string> HookPayload::toolInputFingerprint() const {
    if (!toolInput) return std::nullopt;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, member] : *toolInput) object[key] = member.json;
    try {
        return fingerprint(json::writeJson(object, json::JsonStyle{.keyOrder = json::KeyOrder::sorted}));
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> HookPayload::toolTarget() const {
    if (!toolInput) return std::nullopt;
    for (const char* key : {"command", "file_path", "path", "pattern", "url", "query"}) {
        const std::string* value = nonEmptyStringMember(*toolInput, key);
        if (!value) continue;
        if (std::string_view(key) == "command") return *value;
        return (toolName ? *toolName : std::string(key)) + " " + *value;
    }
    return std::nullopt;
}

std::optional<std::string> HookPayload::toolDescription() const {
    if (!toolInput) return std::nullopt;
    const std::string* description = stringMember(*toolInput, "description");
    if (!description) return std::nullopt;
    return *description;
}

std::optional<std::string> HookPayload::errorText() const {
    if (!error) return std::nullopt;
    if (const auto* text = error->json.get_ptr<const std::string*>()) {
        if (text->empty()) return std::nullopt;
        return *text;
    }
    if (error->json.is_object()) {
        const auto found = error->json.find("message");
        if (found != error->json.end() && found->is_string()) return found->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> HookPayload::toolResultText() const {
    if (toolResultPreview && !toolResultPreview->empty()) return toolResultPreview;
    if (!toolResponse) return std::nullopt;
    const nlohmann::json& response = toolResponse->json;
    if (const auto* text = response.get_ptr<const std::string*>()) {
        if (text->empty()) return std::nullopt;
        return *text;
    }
    if (!response.is_number() && !response.is_boolean() && !response.is_array() && !response.is_object()) {
        return std::nullopt;
    }
    try {
        return json::writeJson(response, json::JsonStyle{.slashes = json::Slashes::plain});
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> HookPayload::toolFilePath() const {
    std::vector<std::string> paths;
    if (!toolInput) return paths;
    // A search reads only the files its "glob" picks below its "path", or below where it runs.
    const std::string* glob = nonEmptyStringMember(*toolInput, "glob");
    for (const char* key : {"file_path", "path", "notebook_path"}) {
        const std::string* path = nonEmptyStringMember(*toolInput, key);
        if (!path) continue;
        if (glob && std::string_view(key) == "path") {
            paths.push_back(*path + (path->ends_with('/') ? "" : "/") + *glob);
            glob = nullptr;
        } else {
            paths.push_back(*path);
        }
    }
    if (glob) paths.push_back(*glob);
    const auto edits = toolInput->find("edits");
    if (edits != toolInput->end() && edits->second.json.is_array()) {
        for (const nlohmann::json& edit : edits->second.json) {
            if (!edit.is_object()) continue;
            const auto path = edit.find("file_path");
            if (path != edit.end() && path->is_string()) paths.push_back(path->get<std::string>());
        }
    }
    return paths;
}

}  // namespace glim::hooks
