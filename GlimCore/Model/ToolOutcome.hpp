#pragma once

#include <string>
#include <variant>

namespace glim {

// How a tool call ended.
struct ToolOutcome {
    struct Succeeded {
        bool operator==(const Succeeded&) const = default;
    };
    struct Failed {
        std::string output{};  // the failure output
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    std::variant<Succeeded, Failed, Cancelled> value;

    bool operator==(const ToolOutcome&) const = default;
};

}  // namespace glim
