#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim::pi {

// One line of a pi session file, as far as usage, models and replies need it. Decode-only: keys
// not listed are ignored, null counts as absent, and any listed key of the wrong type makes the
// whole line unreadable.
struct PiSessionRecord {
    struct Usage {
        struct Cost {
            std::optional<double> total{};
            bool operator==(const Cost&) const = default;
        };
        std::optional<std::int64_t> input{};
        std::optional<std::int64_t> output{};
        std::optional<std::int64_t> cacheRead{};
        std::optional<std::int64_t> cacheWrite{};
        std::optional<std::int64_t> reasoning{};
        std::optional<std::int64_t> totalTokens{};
        std::optional<Cost> cost{};
        bool operator==(const Usage&) const = default;
    };
    struct Block {
        std::optional<std::string> type{};
        std::optional<std::string> text{};
        bool operator==(const Block&) const = default;
    };
    struct Message {
        std::optional<std::string> role{};
        std::optional<std::string> model{};
        std::optional<std::string> provider{};
        std::optional<Usage> usage{};
        std::optional<std::vector<Block>> content{};
        std::optional<std::string> thinkingLevel{};
        bool operator==(const Message&) const = default;
    };

    std::optional<std::string> type{};
    std::optional<Message> message{};
    std::optional<std::string> provider{};
    std::optional<std::string> modelId{};
    std::optional<std::string> thinkingLevel{};

    bool operator==(const PiSessionRecord&) const = default;

    // Nothing for a line that is not such a record.
    static std::optional<PiSessionRecord> decode(std::string_view line);

    bool isAssistantMessage() const;
    // The text blocks joined with "\n", trimmed; empty when there are none.
    std::string assistantText() const;
};

}  // namespace glim::pi
