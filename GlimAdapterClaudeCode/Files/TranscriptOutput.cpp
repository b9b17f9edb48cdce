/*
 * Finds the line that shows who spoke last and turns an agent's line into an output entry.
 * `latest` lets `isCandidate` choose by raw bytes, then decodes the one chosen line with `entry`.
 * An owner's prompt can be chosen too; it then fails the type test in `entry`, which is how an
 * older answer is kept from showing as the reply to a newer prompt.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptOutput.hpp"

#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude::TranscriptOutput {
namespace {

// These patterns are compared with undecoded lines, so quotes and the missing space after the
// colon are part of the match.
constexpr std::string_view assistantLine = R"("type":"assistant")";
constexpr std::string_view textBlock = R"("type":"text")";
constexpr std::string_view ownerLine = R"("type":"user")";
constexpr std::string_view toolResult = R"("tool_result")";
constexpr std::string_view metaLine = R"("isMeta":true)";
constexpr std::string_view assistantWord = R"("assistant")";

struct Block {
    std::optional<std::string> type{};
    std::optional<std::string> text{};
};

struct Message {
    std::optional<std::string> role{};
    std::optional<std::vector<Block>> content{};
};

// Only the keys read here are decoded. The fields are optional, and `entry` decides which absences
// matter.
struct Record {
    std::optional<std::string> type{};
    std::optional<Message> message{};
    std::optional<std::string> timestamp{};
};

void fromJson(const nlohmann::json& json, Block& block) {
    block.type = json::optional<std::string>(json, "type");
    block.text = json::optional<std::string>(json, "text");
}

void fromJson(const nlohmann::json& json, Message& message) {
    message.role = json::optional<std::string>(json, "role");
    message.content = json::optional<std::vector<Block>>(json, "content");
}

void fromJson(const nlohmann::json& json, Record& record) {
    record.type = json::optional<std::string>(json, "type");
    record.message = json::optional<Message>(json, "message");
    record.timestamp = json::optional<std::string>(json, "timestamp");
}

}  // namespace

std::optional<OutputEntry> latest(const std::string& transcriptPath, Date fallbackDate) {
    const std::optional<std::string> line = TranscriptScan::newestLine(transcriptPath, isCandidate);
    if (!line) return std::nullopt;
    return entry(*line, fallbackDate, OutputEntry::maximumLength);
}

std::optional<OutputEntry> entry(std::string_view line, Date fallbackDate, std::size_t limit) {
    Record record;
    try {
        record = json::decode<Record>(json::parseJson(line));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    if (record.type != "assistant" || !record.message || !record.message->content) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const Block& block : *record.message->content) {
        // Blocks of other types, such as tool uses, add nothing, not even a line feed.
        if (block.type != "text" || !block.text) continue;
        // A flag instead of a test for an empty `joined`, so an empty block keeps its place: "a",
        // "" and "b" give "a", a blank line and "b".
        if (!first) joined += '\n';
        joined += *block.text;
        first = false;
    }
    std::string text = sys::trimmed(joined);
    if (text.empty()) return std::nullopt;
    // A missing timestamp and one that does not parse both lead to the fallback date.
    const std::optional<Date> stamped = record.timestamp ? ISO8601::parse(*record.timestamp) : std::nullopt;
    OutputEntry made = OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                          .text = std::move(text),
                                          .timestamp = stamped.value_or(fallbackDate),
                                          .isFinal = true,
                                          .sequence = 0,
                                          .maximumLength = limit});
    // Text made only of control characters normalises to nothing.
    if (made.text.empty()) return std::nullopt;
    return made;
}

bool isCandidate(std::string_view line) {
    using TranscriptScan::holds;
    // An assistant line with tool uses alone is no candidate, so the scan goes on to the text
    // before it.
    if (holds(line, assistantLine) && holds(line, textBlock)) return true;
    // Tool results are written as user records as well; without this exclusion each finished call
    // would pass for a new prompt and hide what the agent said.
    return holds(line, ownerLine) && !holds(line, toolResult) && !holds(line, metaLine);
}

// Looser than `assistantLine`: the word may stand under any key and after a space.
bool mentionsAssistant(std::string_view line) {
    return TranscriptScan::holds(line, assistantWord);
}

}  // namespace glim::claude::TranscriptOutput
