/*
 * Holds the end of a turn as exactly one of three alternatives, with a reason only when the turn
 * failed.
 */
#pragma once

#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// How a turn ended.
struct TurnOutcome {
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct Aborted {
        bool operator==(const Aborted&) const = default;
    };
    struct Failed {
        std::string reason{};
        bool operator==(const Failed&) const = default;
    };

    // Completed comes first and is therefore what a default-constructed outcome holds; keep it
    // first unless that default should change.
    std::variant<Completed, Aborted, Failed> value;

    bool operator==(const TurnOutcome&) const = default;
};

// {"case":{}} or {"case":{"_0":text}}.
nlohmann::ordered_json toJson(const TurnOutcome& value);
void fromJson(const nlohmann::json& json, TurnOutcome& value);

}  // namespace glim
