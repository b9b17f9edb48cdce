#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"

namespace glim::hooks {

// Finds the host of a process: its id, the start time it must have (seconds since 1970, or
// nullopt for whatever process holds the id) and the environment it ran with.
using SessionHostLookup = std::function<std::optional<SessionHost>(
    std::int32_t processID, std::optional<double> expectedStartUnixSeconds,
    const std::map<std::string, std::string>& environment)>;

// One hook event as a harness reports it. Known keys are read strictly by type; unknown keys
// are ignored; a null value reads as absent.
struct HookPayload {
    struct Model {
        std::optional<std::string> id{};
        std::optional<std::string> displayName{};

        bool operator==(const Model&) const = default;
    };

    struct Effort {
        std::optional<std::string> level{};

        bool operator==(const Effort&) const = default;
    };

    struct ContextWindow {
        struct CurrentUsage {
            std::optional<std::int64_t> inputTokens{};
            std::optional<std::int64_t> outputTokens{};
            std::optional<std::int64_t> cacheCreationInputTokens{};
            std::optional<std::int64_t> cacheReadInputTokens{};

            bool operator==(const CurrentUsage&) const = default;
        };

        std::optional<std::int64_t> totalInputTokens{};
        std::optional<std::int64_t> totalOutputTokens{};
        std::optional<std::int64_t> contextWindowSize{};
        std::optional<double> usedPercentage{};
        std::optional<CurrentUsage> currentUsage{};

        bool operator==(const ContextWindow&) const = default;
    };

    std::string hookEventName{};
    std::string sessionID{};
    std::optional<std::string> cwd{};
    // The three "glim_" fields are the relay's to stamp; a harness's own are removed before.
    std::optional<SessionHost> glimHost{};
    std::optional<std::int32_t> glimProcessID{};
    std::optional<std::uint64_t> glimProcessStartedAt{};  // whole seconds since 1970
    std::optional<std::string> transcriptPath{};
    std::optional<std::string> permissionMode{};
    std::optional<std::string> source{};
    std::optional<std::string> trigger{};
    std::optional<std::string> reason{};
    std::optional<bool> willRetry{};
    std::optional<std::string> toolName{};
    std::optional<JSONObject> toolInput{};
    std::optional<std::string> toolUseID{};
    std::optional<std::string> callID{};
    std::optional<std::string> turnID{};
    std::optional<std::string> agentID{};
    std::optional<std::string> agentType{};
    std::optional<std::string> agentTranscriptPath{};
    std::optional<std::string> prompt{};
    std::optional<std::string> message{};
    std::optional<std::string> failureFingerprint{};
    std::optional<bool> stopHookActive{};
    std::optional<std::string> lastAssistantMessage{};
    std::optional<JSONValue> toolResponse{};
    std::optional<std::string> toolResultPreview{};
    std::optional<JSONValue> error{};
    // Claude Code's raw text of a failed API call, beside an `error` that holds only its category.
    std::optional<JSONValue> errorDetails{};
    std::optional<bool> isInterrupt{};
    std::optional<Model> model{};
    std::optional<std::string> provider{};
    std::optional<Effort> effort{};
    std::optional<ContextWindow> contextWindow{};
    // Harness-native fields that the relay's dialect for the harness chose to keep.
    std::optional<JSONObject> native{};

    bool operator==(const HookPayload&) const = default;

    // The stamped host; else, for a payload stamped with a process and its start time, the host
    // `lookup` finds for that process (with no environment); else nullopt.
    std::optional<SessionHost> sessionHost(const SessionHostLookup& lookup) const;
    // The tool runs where the session does: an absolute `cwd` and no directory of its own in the
    // tool input.
    bool runsInSessionDirectory() const;
    // What ties the events of one tool call or turn together: the first present of the tool-use,
    // call and turn ids (an empty one counts), else "<session id>:<event name>".
    std::string correlationKey() const;
    std::optional<std::string> toolCallID() const;
    // Recognises a repeated call: the fingerprint of the tool input written compactly with
    // sorted keys, so member order does not matter.
    std::optional<std::string> toolInputFingerprint() const;
    // The command, or the tool name (else the key) followed by the file, path, pattern, URL or
    // query the call is about.
    std::optional<std::string> toolTarget() const;
    std::optional<std::string> toolDescription() const;
    std::optional<std::string> errorText() const;
    // The preview the harness gave, else the response: a text as it is, anything else as
    // compact JSON.
    std::optional<std::string> toolResultText() const;
    // The paths the tool input names: "file_path", "path" (joined with a search's "glob", which
    // stands alone without a "path"), "notebook_path", then the "file_path" of each of its
    // "edits"; duplicates kept.
    std::vector<std::string> toolFilePath() const;
};

// Members in the order the payload declares its keys (with "failure_fingerprint" before
// "message"); absent fields left out, "model" and "effort" always as objects.
nlohmann::ordered_json toJson(const HookPayload& payload);
// Throws glim::DecodingError for the first key that is missing or of the wrong type.
void fromJson(const nlohmann::json& json, HookPayload& payload);

nlohmann::ordered_json toJson(const HookPayload::Model& model);
// A bare string is the model's id.
void fromJson(const nlohmann::json& json, HookPayload::Model& model);
nlohmann::ordered_json toJson(const HookPayload::Effort& effort);
// A bare string is the level.
void fromJson(const nlohmann::json& json, HookPayload::Effort& effort);
nlohmann::ordered_json toJson(const HookPayload::ContextWindow& window);
void fromJson(const nlohmann::json& json, HookPayload::ContextWindow& window);
nlohmann::ordered_json toJson(const HookPayload::ContextWindow::CurrentUsage& usage);
void fromJson(const nlohmann::json& json, HookPayload::ContextWindow::CurrentUsage& usage);

}  // namespace glim::hooks
