#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"

#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

#include <nlohmann/json.hpp>

namespace glim::claude::TranscriptAnswer {
namespace {

using Kind = Answer::Kind;

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

// The rejected tool result that the owner's refusal writes; a hook's or a rule's denial names
// another kind and no person.
std::optional<std::string> rejectedResult(const nlohmann::json& record) {
    if (text(record, "toolDenialKind") != "user-rejected") return std::nullopt;
    const auto message = record.find("message");
    if (message == record.end() || !message->is_object()) return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_array()) return std::nullopt;
    for (const nlohmann::json& block : *content) {
        if (block.is_object() && text(block, "type") == "tool_result") return text(block, "tool_use_id");
    }
    return std::nullopt;
}

bool mayHold(std::string_view line) {
    return TranscriptScan::holds(line, R"("declined-call")") ||
           TranscriptScan::holds(line, R"("user-rejected")") ||
           TranscriptScan::holds(line, R"("call-started")");
}

}  // namespace

std::optional<Answer> of(std::string_view line) {
    if (!mayHold(line)) return std::nullopt;
    nlohmann::json record;
    try {
        record = json::parseJson(line);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    if (!record.is_object()) return std::nullopt;
    const std::optional<std::string> type = text(record, "type");
    if (type == "declined-call") {
        const auto call = record.find("call");
        if (call == record.end() || !call->is_object()) return std::nullopt;
        if (std::optional<std::string> id = text(*call, "id")) return Answer{Kind::refused, std::move(*id)};
        return std::nullopt;
    }
    if (type == "call-started") {
        if (std::optional<std::string> id = text(record, "toolUseId"))
            return Answer{Kind::started, std::move(*id)};
        return std::nullopt;
    }
    if (type == "user") {
        if (std::optional<std::string> id = rejectedResult(record))
            return Answer{Kind::refused, std::move(*id)};
    }
    return std::nullopt;
}

std::optional<Answer> newest(const std::string& transcriptPath, const std::string& callID) {
    std::optional<Answer> found;
    TranscriptScan::newestLine(transcriptPath, [&](std::string_view line) {
        if (!TranscriptScan::holds(line, callID)) return false;
        found = of(line);
        return found && found->callID == callID;
    });
    return found && found->callID == callID ? found : std::nullopt;
}

}  // namespace glim::claude::TranscriptAnswer
