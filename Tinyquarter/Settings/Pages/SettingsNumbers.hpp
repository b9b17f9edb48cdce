#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace glim::app {

// A whole decimal number as typed: trimmed, an optional "+" or "-", digits only, within int64.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// Comma-separated reminder minutes, accepted only when every piece reads and the list is valid
// reminder minutes (rising, the first at least 1).
std::optional<std::vector<std::int64_t>> parseReminderMinutes(std::string_view text);

}  // namespace glim::app
