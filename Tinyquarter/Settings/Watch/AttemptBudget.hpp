#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim::app {

// A letter attempt budget as the owner types it: an optional sign, then digits and nothing else,
// within the signed 64-bit range and zero or more. None otherwise.
std::optional<std::int64_t> parseAttemptBudget(std::string_view text);

// "spent / limit attempts", always plural, the numbers as stored.
std::string spentAttemptsText(std::int64_t spent, std::int64_t limit);

}  // namespace glim::app
