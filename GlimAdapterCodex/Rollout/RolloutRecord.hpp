#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Time/Date.hpp"

namespace glim::codex {

// Six token counts of one "token_count" figure; each may be absent.
struct CodexTokenUsage {
    std::optional<std::int64_t> inputTokens{};
    std::optional<std::int64_t> cachedInputTokens{};
    std::optional<std::int64_t> cacheWriteInputTokens{};
    std::optional<std::int64_t> outputTokens{};
    std::optional<std::int64_t> reasoningOutputTokens{};
    std::optional<std::int64_t> totalTokens{};

    bool operator==(const CodexTokenUsage&) const = default;
};

// The "info" member of a "token_count" payload.
struct CodexTokenInfo {
    std::optional<CodexTokenUsage> totalTokenUsage{};
    std::optional<CodexTokenUsage> lastTokenUsage{};
    std::optional<std::int64_t> modelContextWindow{};

    bool operator==(const CodexTokenInfo&) const = default;
};

// One rate-limit window; "used_percent" is required.
struct CodexRateLimitWindow {
    double usedPercent = 0;
    std::optional<std::int64_t> windowMinutes{};
    std::optional<double> resetsAt{};  // seconds since 1970

    bool operator==(const CodexRateLimitWindow&) const = default;
};

struct CodexRateLimits {
    std::optional<CodexRateLimitWindow> primary{};
    std::optional<CodexRateLimitWindow> secondary{};

    bool operator==(const CodexRateLimits&) const = default;
};

// How a session was started: a plain word ("exec", "vscode", ...) or a subagent's spawn record.
struct CodexRolloutSource {
    std::optional<std::string> displayHint{};
    std::optional<std::string> parentThreadID{};

    bool operator==(const CodexRolloutSource&) const = default;
};

struct CodexPatchChange {
    std::string type{};
    std::optional<std::string> unifiedDiff{};

    bool operator==(const CodexPatchChange&) const = default;
};

// The union of the payload members any reader uses. Decoded strictly: one member of the wrong
// shape fails the whole payload.
struct RolloutPayload {
    std::optional<std::string> type{};
    std::optional<std::string> sessionID{};
    std::optional<std::string> threadID{};  // the key is "id"
    std::optional<std::string> parentThreadID{};
    std::optional<std::string> cwd{};
    std::optional<std::string> originator{};
    std::optional<CodexRolloutSource> source{};
    std::optional<std::string> name{};
    std::optional<std::string> callID{};
    std::optional<std::string> arguments{};  // JSON text
    std::optional<std::string> input{};
    std::optional<std::string> output{};  // a string, or the texts of its blocks joined by LF
    std::optional<std::string> stdoutText{};
    std::optional<std::string> stderrText{};
    std::optional<bool> success{};
    std::optional<std::int64_t> exitCode{};
    std::optional<std::map<std::string, CodexPatchChange>> patchChanges{};
    std::optional<std::string> message{};
    std::optional<std::string> lastAgentMessage{};
    std::optional<CodexRateLimits> rateLimits{};
    std::optional<CodexTokenInfo> info{};
    std::optional<std::string> model{};
    std::optional<std::string> effort{};

    bool operator==(const RolloutPayload&) const = default;

    // How the session names its front end: the source's hint, else the originator. The terminal
    // interface and every app-server thread write the source "vscode"; their originator tells
    // them apart, so that hint gives way to the originator.
    std::optional<std::string> sessionHint() const;
};

// One line of a rollout file. Lenient outside, strict inside: the record needs its "type"; a bad
// timestamp reads as absent and a bad payload drops the payload, not the record.
struct RolloutRecord {
    std::optional<Date> timestamp{};
    std::string type{};
    std::optional<RolloutPayload> payload{};

    bool operator==(const RolloutRecord&) const = default;

    // nullopt for a line that is not a JSON object with a string "type".
    static std::optional<RolloutRecord> decode(std::string_view line);

    // The payload's type, when there is a payload that has one.
    std::optional<std::string> payloadType() const;
};

// Throws DecodingError for a member of the wrong shape.
void fromJson(const nlohmann::json& json, RolloutPayload& payload);

}  // namespace glim::codex
