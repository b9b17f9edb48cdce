#pragma once

#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The user's answer to one approval request.
struct ApprovalDecision {
    struct Approve {
        bool operator==(const Approve&) const = default;
    };
    struct Deny {
        // Passed to the agent where the harness accepts a reason.
        std::string reason{};
        bool operator==(const Deny&) const = default;
    };

    std::variant<Approve, Deny> value;

    bool operator==(const ApprovalDecision&) const = default;
};

// {"approve":{}} or {"deny":{"reason":text}}.
nlohmann::ordered_json toJson(const ApprovalDecision& decision);
void fromJson(const nlohmann::json& json, ApprovalDecision& decision);

}  // namespace glim
