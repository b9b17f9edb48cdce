#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Why a session stopped, when automatic recovery may continue it.
enum class RecoveryFailureKind {
    quota,      // a usage limit was reached
    transient,  // a failure that may succeed when retried
};

inline constexpr std::array<RecoveryFailureKind, 2> allRecoveryFailureKinds = {
    RecoveryFailureKind::quota, RecoveryFailureKind::transient};

std::string_view toString(RecoveryFailureKind kind);
// Exact, case-sensitive.
std::optional<RecoveryFailureKind> parseRecoveryFailureKind(std::string_view rawValue);

// Stored as the raw text; any other text fails to decode.
nlohmann::ordered_json toJson(RecoveryFailureKind kind);
void fromJson(const nlohmann::json& json, RecoveryFailureKind& kind);

}  // namespace glim
