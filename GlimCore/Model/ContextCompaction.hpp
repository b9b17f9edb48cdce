#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What started a context compaction.
struct ContextCompactionTrigger {
    struct Manual {
        bool operator==(const Manual&) const = default;
    };
    struct Automatic {
        bool operator==(const Automatic&) const = default;
    };
    struct Threshold {
        bool operator==(const Threshold&) const = default;
    };
    struct Overflow {
        bool operator==(const Overflow&) const = default;
    };
    // The harness's own word for a trigger that has no case of its own.
    struct Unknown {
        std::string word{};
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Manual, Automatic, Threshold, Overflow, Unknown> value;

    // The trigger as a session card shows it.
    std::string label() const;

    bool operator==(const ContextCompactionTrigger&) const = default;
};

// A harness's trigger word, compared after lowercasing: "manual", "auto" or "automatic"; any other
// word is kept, in lower case, as an unknown trigger (the empty word without a trigger).
ContextCompactionTrigger compactionTrigger(const std::optional<std::string>& word);

// A compaction in progress.
struct ContextCompaction {
    ContextCompactionTrigger trigger{};
    Date startedAt{};
    std::optional<bool> willRetry{};  // absent when the harness does not say

    bool operator==(const ContextCompaction&) const = default;
};

}  // namespace glim
