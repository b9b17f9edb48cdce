#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/HashCombine.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// Names a waiting request of either kind. An approval and a question with the same text are
// different identifiers.
struct PendingRequestID {
    std::variant<ApprovalID, InputRequestID> value;

    // The identifier's own text, without its kind: approval a-17 and question a-17 print alike.
    const std::string& description() const;

    bool operator==(const PendingRequestID&) const = default;
    // Approvals before questions, then by text; only so identifiers can key sorted containers.
    auto operator<=>(const PendingRequestID&) const = default;
};

// {"approval":{"_0":{"rawValue":…}}} or {"input":{"_0":{"rawValue":…}}}; stored in the answered
// history, so the form must not change.
nlohmann::ordered_json toJson(const PendingRequestID& id);
void fromJson(const nlohmann::json& json, PendingRequestID& id);

}  // namespace glim

template <>
struct std::hash<glim::PendingRequestID> {
    std::size_t operator()(const glim::PendingRequestID& id) const noexcept {
        return glim::combineHash(id.value.index(), std::hash<std::string>{}(id.description()));
    }
};
