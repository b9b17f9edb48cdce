#include "GlimAdapterPi/Files/PiSessionRecord.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Text/Trim.hpp"

namespace glim::pi {
namespace {

struct Mismatch {};

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Mismatch{};
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT64_MAX) return value->get<std::int64_t>();
    throw Mismatch{};
}

const nlohmann::json* object(const nlohmann::json& parent, const char* key) {
    const nlohmann::json* value = member(parent, key);
    if (value && !value->is_object()) throw Mismatch{};
    return value;
}

PiSessionRecord::Usage decodeUsage(const nlohmann::json& json) {
    PiSessionRecord::Usage read{.input = integer(json, "input"),
                                .output = integer(json, "output"),
                                .cacheRead = integer(json, "cacheRead"),
                                .cacheWrite = integer(json, "cacheWrite"),
                                .reasoning = integer(json, "reasoning"),
                                .totalTokens = integer(json, "totalTokens")};
    if (const nlohmann::json* cost = object(json, "cost")) {
        PiSessionRecord::Usage::Cost total;
        if (const nlohmann::json* value = member(*cost, "total")) {
            if (!value->is_number()) throw Mismatch{};
            total.total = value->get<double>();
        }
        read.cost = total;
    }
    return read;
}

PiSessionRecord::Message decodeMessage(const nlohmann::json& json) {
    PiSessionRecord::Message read{.role = text(json, "role"),
                                  .model = text(json, "model"),
                                  .provider = text(json, "provider"),
                                  .thinkingLevel = text(json, "thinkingLevel")};
    if (const nlohmann::json* figures = object(json, "usage")) read.usage = decodeUsage(*figures);
    if (const nlohmann::json* content = member(json, "content")) {
        if (!content->is_array()) throw Mismatch{};
        std::vector<PiSessionRecord::Block> blocks;
        for (const nlohmann::json& block : *content) {
            if (!block.is_object()) throw Mismatch{};
            blocks.push_back({.type = text(block, "type"), .text = text(block, "text")});
        }
        read.content = std::move(blocks);
    }
    return read;
}

}  // namespace

std::optional<PiSessionRecord> PiSessionRecord::decode(std::string_view line) {
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        PiSessionRecord record{.type = text(json, "type"),
                               .provider = text(json, "provider"),
                               .modelId = text(json, "modelId"),
                               .thinkingLevel = text(json, "thinkingLevel")};
        if (const nlohmann::json* found = object(json, "message")) record.message = decodeMessage(*found);
        return record;
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

bool PiSessionRecord::isAssistantMessage() const {
    return type == "message" && message && message->role == "assistant";
}

std::string PiSessionRecord::assistantText() const {
    if (!message || !message->content) return {};
    std::string joined;
    bool first = true;
    for (const Block& block : *message->content) {
        if (block.type != "text" || !block.text) continue;
        if (!first) joined += "\n";
        joined += *block.text;
        first = false;
    }
    return std::string(sys::trimmed(joined));
}

}  // namespace glim::pi
