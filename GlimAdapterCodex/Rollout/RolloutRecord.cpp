/*
 * Decodes one rollout line into a RolloutRecord, whose payload is a single flat structure covering
 * the fields of many record types, so a field that a given type lacks simply stays empty. Decoding
 * runs from the line's outer object through fromJson into the helpers for nested values. The
 * helpers throw DecodingError on a wrong shape, and decode catches it around the payload alone, so
 * a damaged payload costs its own fields but not the record's type and timestamp.
 */
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::codex {

namespace {

using json::optional;

// Each counter is optional by itself, so an absent one stays distinct from a reported zero.
CodexTokenUsage tokenUsage(const nlohmann::json& object) {
    CodexTokenUsage usage;
    usage.inputTokens = optional<std::int64_t>(object, "input_tokens");
    usage.cachedInputTokens = optional<std::int64_t>(object, "cached_input_tokens");
    usage.cacheWriteInputTokens = optional<std::int64_t>(object, "cache_write_input_tokens");
    usage.outputTokens = optional<std::int64_t>(object, "output_tokens");
    usage.reasoningOutputTokens = optional<std::int64_t>(object, "reasoning_output_tokens");
    usage.totalTokens = optional<std::int64_t>(object, "total_tokens");
    return usage;
}

// An explicit null counts as absent here, so callers see no usage rather than one with every
// counter empty.
std::optional<CodexTokenUsage> optionalUsage(const nlohmann::json& object, std::string_view key) {
    const std::optional<nlohmann::json> value = optional<nlohmann::json>(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return tokenUsage(*value);
}

// A present window must carry used_percent, while its length and reset time may be missing.
std::optional<CodexRateLimitWindow> window(const nlohmann::json& object, std::string_view key) {
    const std::optional<nlohmann::json> value = optional<nlohmann::json>(object, key);
    if (!value || value->is_null()) return std::nullopt;
    CodexRateLimitWindow window;
    window.usedPercent = json::required<double>(*value, "used_percent");
    window.windowMinutes = optional<std::int64_t>(*value, "window_minutes");
    window.resetsAt = optional<double>(*value, "resets_at");
    return window;
}

// A plain word is the hint; an object names the spawning thread of a subagent.
CodexRolloutSource source(const nlohmann::json& value) {
    if (value.is_string()) return CodexRolloutSource{value.get<std::string>(), std::nullopt};
    if (!value.is_object()) throw DecodingError::typeMismatch("a string or an object");
    const std::optional<nlohmann::json> subagent = optional<nlohmann::json>(value, "subagent");
    const std::optional<nlohmann::json> spawn =
        subagent && !subagent->is_null() ? optional<nlohmann::json>(*subagent, "thread_spawn") : std::nullopt;
    // An object without spawn details still counts as a subagent, but one with no known parent.
    if (!spawn || spawn->is_null()) return CodexRolloutSource{"codex subagent", std::nullopt};
    const std::optional<std::string> nickname = optional<std::string>(*spawn, "agent_nickname");
    const std::optional<std::string> path = optional<std::string>(*spawn, "agent_path");
    // The nickname wins over the path, and the fixed label is used when both are missing. The
    // parent thread is read separately, so it can be empty even when a name was found.
    return CodexRolloutSource{nickname ? nickname
                              : path   ? path
                                       : std::optional<std::string>("codex subagent"),
                              optional<std::string>(*spawn, "parent_thread_id")};
}

// Accepts plain text or a list of blocks. Blocks without text are skipped and leave no blank line:
// the texts "a" and "b" with such a block between them give "a\nb".
std::string output(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array()) throw DecodingError::typeMismatch("a string or an array");
    std::string joined;
    // A flag rather than a test for an empty result, because an empty first text still needs its
    // separator: "" and "b" give "\nb".
    bool first = true;
    for (const nlohmann::json& block : value) {
        const std::optional<std::string> text = optional<std::string>(block, "text");
        if (!text) continue;
        if (!first) joined += '\n';
        joined += *text;
        first = false;
    }
    return joined;
}

// Runs the given reader only on a value that is present and not null, so the readers never have to
// handle null. What a reader throws passes through.
template <class T, class Read>
std::optional<T> member(const nlohmann::json& object, std::string_view key, Read read) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return read(*found);
}

}  // namespace

// Fills the payload field by field, so an exception can leave it half filled. A caller should
// decode into a temporary and keep it only on success, as decode does.
void fromJson(const nlohmann::json& object, RolloutPayload& payload) {
    if (!object.is_object()) throw DecodingError::typeMismatch("an object");
    payload.type = optional<std::string>(object, "type");
    payload.sessionID = optional<std::string>(object, "session_id");
    // The thread's own id sits under the plain key "id", unlike the session and parent ids, which
    // have descriptive keys.
    payload.threadID = optional<std::string>(object, "id");
    payload.parentThreadID = optional<std::string>(object, "parent_thread_id");
    payload.cwd = optional<std::string>(object, "cwd");
    payload.originator = optional<std::string>(object, "originator");
    payload.source = member<CodexRolloutSource>(object, "source", source);
    payload.name = optional<std::string>(object, "name");
    payload.callID = optional<std::string>(object, "call_id");
    payload.arguments = optional<std::string>(object, "arguments");
    payload.input = optional<std::string>(object, "input");
    // Whichever form the output had, later code sees one string; an empty list gives an empty
    // string, not an absent output.
    payload.output = member<std::string>(object, "output", output);
    payload.stdoutText = optional<std::string>(object, "stdout");
    payload.stderrText = optional<std::string>(object, "stderr");
    payload.success = optional<bool>(object, "success");
    payload.exitCode = optional<std::int64_t>(object, "exit_code");
    // Keyed by file path. Each change must state its type, but the diff may be missing. A
    // non-object value here throws and so costs the whole payload, not just this field.
    payload.patchChanges =
        member<std::map<std::string, CodexPatchChange>>(object, "changes", [](const nlohmann::json& changes) {
            if (!changes.is_object()) throw DecodingError::typeMismatch("an object");
            std::map<std::string, CodexPatchChange> result;
            for (const auto& [path, change] : changes.items()) {
                result[path] = CodexPatchChange{json::required<std::string>(change, "type"),
                                                optional<std::string>(change, "unified_diff")};
            }
            return result;
        });
    payload.message = optional<std::string>(object, "message");
    payload.lastAgentMessage = optional<std::string>(object, "last_agent_message");
    // Either window may be missing without affecting the other.
    payload.rateLimits = member<CodexRateLimits>(object, "rate_limits", [](const nlohmann::json& limits) {
        return CodexRateLimits{window(limits, "primary"), window(limits, "secondary")};
    });
    payload.info = member<CodexTokenInfo>(object, "info", [](const nlohmann::json& info) {
        return CodexTokenInfo{optionalUsage(info, "total_token_usage"),
                              optionalUsage(info, "last_token_usage"),
                              optional<std::int64_t>(info, "model_context_window")};
    });
    payload.model = optional<std::string>(object, "model");
    payload.effort = optional<std::string>(object, "effort");
}

// Prefers the source's hint, with two exceptions: the originator is used when there is no hint,
// and also when the hint is "vscode". So "vscode" with originator "x" gives "x", "vscode" alone
// stays "vscode", and "cli" stays "cli" whatever the originator. With neither value the result is
// empty.
std::optional<std::string> RolloutPayload::sessionHint() const {
    const std::optional<std::string> hint = source ? source->displayHint : std::nullopt;
    if (!hint || (*hint == "vscode" && originator)) return originator ? originator : hint;
    return hint;
}

// Returns none only when the line yields no object or has no string type; problems further in
// leave a usable record with fields missing.
std::optional<RolloutRecord> RolloutRecord::decode(std::string_view line) {
    const std::optional<nlohmann::json> parsed = json::objectFrom(line);
    if (!parsed) return std::nullopt;
    const nlohmann::json& object = *parsed;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) return std::nullopt;
    RolloutRecord record;
    record.type = type->get<std::string>();
    if (const auto payload = object.find("payload"); payload != object.end() && !payload->is_null()) {
        try {
            // Decoded into a local first, so a failure partway never exposes a half-filled
            // payload.
            RolloutPayload decoded;
            fromJson(*payload, decoded);
            record.payload = std::move(decoded);
        } catch (const DecodingError&) {
            record.payload.reset();
        }
    }
    // A missing or non-string timestamp leaves the field at its default and does not reject the
    // record.
    if (const auto stamp = object.find("timestamp"); stamp != object.end() && stamp->is_string()) {
        record.timestamp = ISO8601::parse(stamp->get<std::string>());
    }
    return record;
}

// Empty both when there is no payload, including one that failed to decode, and when the payload
// names no type; callers that must tell these apart have to check payload itself.
std::optional<std::string> RolloutRecord::payloadType() const {
    return payload ? payload->type : std::nullopt;
}

}  // namespace glim::codex
