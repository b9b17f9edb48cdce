/*
 * Holds the end of a tool call as exactly one of three alternatives, so failure text exists only
 * together with a failure.
 */
#pragma once

#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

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

    // A default-constructed outcome holds Succeeded, the first alternative, so reordering the list
    // changes that default.
    std::variant<Succeeded, Failed, Cancelled> value;

    bool operator==(const ToolOutcome&) const = default;
};

// {"case":{}} or {"case":{"_0":text}}.
nlohmann::ordered_json toJson(const ToolOutcome& value);
void fromJson(const nlohmann::json& json, ToolOutcome& value);

}  // namespace glim
