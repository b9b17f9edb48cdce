/*
 * Works out from raw transcript lines how a call that asked for permission was answered. `of`
 * classifies one line, while `newest`, `recorded` and `stoppedTurn` pass a predicate to the
 * backward scan, which writes its finding into captured locals and returns true to stop. They
 * differ in where they stop: at the call's answer, or in `recorded` also at its own tool use or
 * result. Lines are tested for raw bytes before they are parsed, so a line without them costs a
 * substring search and no JSON decoding. Nothing is kept between calls.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"

#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

#include <nlohmann/json.hpp>

namespace glim::claude::TranscriptAnswer {
namespace {

using Kind = Answer::Kind;

// The text Claude Code puts in the owner's place when a refusal stopped the turn.
constexpr std::string_view interruption = "[Request interrupted by user for tool use]";

// An empty string counts as absent, like a missing key or a value of another type, so no caller
// takes an empty identifier for a real one.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

// The blocks of a record's message, when it has them.
const nlohmann::json* blocks(const nlohmann::json& record) {
    const auto message = record.find("message");
    if (message == record.end() || !message->is_object()) return nullptr;
    const auto content = message->find("content");
    // Content that is a plain string has no blocks and gives nullptr. The pointer returned below
    // leads into `record` and must not outlive it.
    if (content == message->end() || !content->is_array()) return nullptr;
    return &*content;
}

// Only the first tool result block counts; later ones in the same message are not looked at.
const nlohmann::json* toolResult(const nlohmann::json& record) {
    const nlohmann::json* content = blocks(record);
    if (!content) return nullptr;
    for (const nlohmann::json& block : *content) {
        if (block.is_object() && text(block, "type") == "tool_result") return &block;
    }
    return nullptr;
}

// The rejected tool result that the owner's refusal writes; a hook's or a rule's denial names
// another kind and no person.
std::optional<std::string> rejectedResult(const nlohmann::json& record) {
    if (text(record, "toolDenialKind") != "user-rejected") return std::nullopt;
    const nlohmann::json* result = toolResult(record);
    return result ? text(*result, "tool_use_id") : std::nullopt;
}

// The tool result of a question's call that carries the answers given in the prompt.
std::optional<std::string> answeredQuestions(const nlohmann::json& record) {
    const auto result = record.find("toolUseResult");
    if (result == record.end() || !result->is_object()) return std::nullopt;
    const auto answers = result->find("answers");
    if (answers == result->end() || !answers->is_object()) return std::nullopt;
    const nlohmann::json* block = toolResult(record);
    // A result marked as an error grants nothing, even when it carries answers.
    if (!block || block->value("is_error", false)) return std::nullopt;
    return text(*block, "tool_use_id");
}

// Whether the assistant's record is the one that uses the tool in the call.
bool callOf(const nlohmann::json& record, const std::string& callID) {
    const nlohmann::json* content = blocks(record);
    if (!content) return false;
    for (const nlohmann::json& block : *content) {
        if (block.is_object() && text(block, "type") == "tool_use" && text(block, "id") == callID)
            return true;
    }
    return false;
}

// Each shape that `of` accepts needs its word here, or its lines are dropped before they are
// parsed. A hit proves nothing yet; `of` still checks the decoded record.
bool mayHold(std::string_view line) {
    return TranscriptScan::holds(line, R"("declined-call")") ||
           TranscriptScan::holds(line, R"("user-rejected")") ||
           TranscriptScan::holds(line, R"("call-started")") || TranscriptScan::holds(line, R"("answers")");
}

}  // namespace

std::optional<Answer> of(std::string_view line) {
    if (!mayHold(line)) return std::nullopt;
    const std::optional<nlohmann::json> read = json::objectFrom(line);
    if (!read) return std::nullopt;
    const std::optional<std::string> type = text(*read, "type");
    if (type == "declined-call") {
        // The identifier is nested under "call" here, whereas a "call-started" record has it at
        // the top level.
        const auto call = read->find("call");
        if (call == read->end() || !call->is_object()) return std::nullopt;
        if (std::optional<std::string> id = text(*call, "id")) return Answer{Kind::refused, std::move(*id)};
        return std::nullopt;
    }
    if (type == "call-started") {
        if (std::optional<std::string> id = text(*read, "toolUseId"))
            return Answer{Kind::started, std::move(*id)};
        return std::nullopt;
    }
    if (type == "user") {
        if (std::optional<std::string> id = rejectedResult(*read))
            return Answer{Kind::refused, std::move(*id)};
        if (std::optional<std::string> id = answeredQuestions(*read))
            return Answer{Kind::started, std::move(*id)};
    }
    return std::nullopt;
}

bool interruptsTurn(std::string_view line) {
    if (!TranscriptScan::holds(line, interruption) || !TranscriptScan::holds(line, R"("type":"user")"))
        return false;
    const std::optional<nlohmann::json> read = json::objectFrom(line);
    if (!read || text(*read, "type") != "user") return false;
    const nlohmann::json* content = blocks(*read);
    if (!content) return false;
    for (const nlohmann::json& block : *content) {
        // The whole text block must equal the marker, so a prompt that merely quotes it inside a
        // longer text does not count.
        if (block.is_object() && text(block, "type") == "text" && text(block, "text") == interruption)
            return true;
    }
    return false;
}

std::optional<Answer> newest(const std::string& transcriptPath, const std::string& callID) {
    std::optional<Answer> found;
    TranscriptScan::newestLine(transcriptPath, [&](std::string_view line) {
        // The raw test can match a longer identifier: looking for "t1" also lets a line about
        // "t12" through. The comparison below turns that line down and the scan goes on.
        if (!TranscriptScan::holds(line, callID)) return false;
        found = of(line);
        return found && found->callID == callID;
    });
    // A scan that ran out may have left another call's answer in `found`, so the identifier is
    // compared once more.
    return found && found->callID == callID ? found : std::nullopt;
}

Recorded recorded(const std::string& transcriptPath, const std::string& callID) {
    Recorded found;
    TranscriptScan::newestLine(transcriptPath, [&](std::string_view line) {
        if (!TranscriptScan::holds(line, callID)) return false;
        if (std::optional<Answer> answer = of(line); answer && answer->callID == callID) {
            found.answer = std::move(answer);
            return true;
        }
        const std::optional<nlohmann::json> read = json::objectFrom(line);
        if (!read) return false;
        // The call's own tool use is older than any answer to it, so the search ends here with
        // both fields empty. Other assistant lines that mention the identifier are passed over.
        if (text(*read, "type") == "assistant") return callOf(*read, callID);
        const nlohmann::json* result = toolResult(*read);
        if (!result || text(*result, "tool_use_id") != callID) return false;
        // A result without a denial is the call's own: it ran, so it was granted.
        const auto decision = read->find("permissionDecision");
        if (!text(*read, "toolDenialKind")) {
            found.answer = Answer{Kind::started, callID};
        } else if (decision != read->end() && decision->is_object() && text(*decision, "source") == "hook") {
            // An empty reason still marks the denial, since callers test whether the optional is
            // set. A denial of any other kind leaves both fields empty and ends the scan all the
            // same.
            found.hookDenial = text(*result, "content").value_or("");
        }
        return true;
    });
    return found;
}

bool stoppedTurn(const std::string& transcriptPath, const std::string& callID) {
    // Newest first: the owner's line met last before the refusal is the one that came right after it.
    bool interruptedAfter = false;
    bool refused = false;
    TranscriptScan::newestLine(transcriptPath, [&](std::string_view line) {
        if (TranscriptScan::holds(line, callID)) {
            const std::optional<Answer> answer = of(line);
            if (answer && answer->callID == callID) {
                refused = answer->kind == Kind::refused;
                return true;
            }
        }
        // Overwritten by each user line, not accumulated. With refusal, interruption, prompt in
        // file order, the scan sets false at the prompt, then true at the interruption, and stops
        // at the refusal. With refusal, prompt, interruption it ends on false.
        if (TranscriptScan::holds(line, R"("type":"user")")) interruptedAfter = interruptsTurn(line);
        return false;
    });
    // Both are needed: a scan that ran out before the call's answer can have seen an interruption
    // that belongs to another call.
    return refused && interruptedAfter;
}

}  // namespace glim::claude::TranscriptAnswer
