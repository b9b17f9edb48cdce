/*
 * Reads the token counts of the newest transcript line that mentions usage and maps them to
 * session telemetry. The line is chosen by raw bytes, decoded into the private structs below, then
 * checked to be an assistant record with usage before any count is taken. A line that fails this
 * check is not replaced by an older one.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptUsage.hpp"

#include "GlimAdapterClaudeCode/Files/TokenSum.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace glim::claude::TranscriptUsage {
namespace {

// The quotes keep longer keys that merely contain the word from matching.
constexpr std::string_view usageKey = R"("usage")";

struct Details {
    std::optional<std::int64_t> thinkingTokens{};
};

// Each count is optional, so one the line leaves out stays distinct from a reported zero all the
// way into the telemetry.
struct Usage {
    std::optional<std::int64_t> inputTokens{};
    std::optional<std::int64_t> outputTokens{};
    std::optional<std::int64_t> cacheReadInputTokens{};
    std::optional<std::int64_t> cacheCreationInputTokens{};
    std::optional<Details> outputTokensDetails{};
};

struct Message {
    std::optional<std::string> role{};
    std::optional<std::string> model{};
    std::optional<Usage> usage{};
};

// A line chosen for its bytes can be any kind of record, so type and message are optional and
// tested after decoding.
struct Record {
    std::optional<std::string> type{};
    std::optional<Message> message{};
    std::optional<std::string> timestamp{};
};

void fromJson(const nlohmann::json& json, Details& details) {
    details.thinkingTokens = json::optional<std::int64_t>(json, "thinking_tokens");
}

void fromJson(const nlohmann::json& json, Usage& usage) {
    usage.inputTokens = json::optional<std::int64_t>(json, "input_tokens");
    usage.outputTokens = json::optional<std::int64_t>(json, "output_tokens");
    usage.cacheReadInputTokens = json::optional<std::int64_t>(json, "cache_read_input_tokens");
    // Claude Code's cache creation count becomes `cacheWrite` in the telemetry, and it is also
    // part of the context sum.
    usage.cacheCreationInputTokens = json::optional<std::int64_t>(json, "cache_creation_input_tokens");
    usage.outputTokensDetails = json::optional<Details>(json, "output_tokens_details");
}

void fromJson(const nlohmann::json& json, Message& message) {
    message.role = json::optional<std::string>(json, "role");
    message.model = json::optional<std::string>(json, "model");
    message.usage = json::optional<Usage>(json, "usage");
}

void fromJson(const nlohmann::json& json, Record& record) {
    record.type = json::optional<std::string>(json, "type");
    record.message = json::optional<Message>(json, "message");
    record.timestamp = json::optional<std::string>(json, "timestamp");
}

}  // namespace

std::optional<SessionTelemetry> telemetry(const std::string& transcriptPath, Date fallbackDate) {
    const std::optional<std::string> line = TranscriptScan::newestLine(
        transcriptPath,
        [](std::string_view candidate) { return TranscriptScan::holds(candidate, usageKey); });
    if (!line) return std::nullopt;
    Record record;
    try {
        record = json::decode<Record>(json::parseJson(*line));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    // This test must stay ahead of the dereference below, which relies on both the message and its
    // usage being there.
    if (record.type != "assistant" || !record.message || !record.message->usage) return std::nullopt;
    const Usage& usage = *record.message->usage;
    const std::optional<Date> stamped = record.timestamp ? ISO8601::parse(*record.timestamp) : std::nullopt;
    // Context adds the three input-side counts: input 10, cache creation 200 and cache read 3000
    // give 3210, and input 10 alone gives 10. It is absent only when all three are. Output is not
    // part of it. `excludesCache` tells readers that `input` is the 10, not the 3210.
    return SessionTelemetry{
        .model = record.message->model,
        .contextUsed =
            sumOfPresent({usage.inputTokens, usage.cacheCreationInputTokens, usage.cacheReadInputTokens}),
        .latest =
            TokenUsage{
                .input = usage.inputTokens,
                .output = usage.outputTokens,
                .cacheRead = usage.cacheReadInputTokens,
                .cacheWrite = usage.cacheCreationInputTokens,
                .reasoning =
                    usage.outputTokensDetails ? usage.outputTokensDetails->thinkingTokens : std::nullopt,
            },
        .inputCounting = InputCounting::excludesCache,
        .reportedAt = stamped.value_or(fallbackDate),
        .provenance = TelemetryProvenance::derived,
    };
}

}  // namespace glim::claude::TranscriptUsage
