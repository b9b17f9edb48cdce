#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The user's own words to agents under one owner status, used in place of the built-in ones.
struct StandingInstructions {
    // Sent when an approval is denied for the user.
    std::optional<std::string> approval{};
    // Sent when a question is declined for the user.
    std::optional<std::string> question{};

    bool operator==(const StandingInstructions&) const = default;
};

// Each key is left out when absent and may be absent or null when read.
nlohmann::ordered_json toJson(const StandingInstructions& instructions);
void fromJson(const nlohmann::json& json, StandingInstructions& instructions);

}  // namespace glim
