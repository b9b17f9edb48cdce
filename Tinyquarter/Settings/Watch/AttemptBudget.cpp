/*
 * Turns typed budgets into numbers and spent counts into text, without any state.
 */
#include "Tinyquarter/Settings/Watch/AttemptBudget.hpp"

#include <charconv>
#include <system_error>

namespace glim::app {

std::optional<std::int64_t> parseAttemptBudget(std::string_view text) {
    // from_chars reads a "-" but no "+"; a "+" may not lead to another sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Empty text and numbers beyond 64 bits set the error; "12 " and "1.5" stop before the end;
    // "-3" parses but is negative, while "-0" passes as 0.
    if (error != std::errc() || end != last || value < 0) return std::nullopt;
    return value;
}

std::string spentAttemptsText(std::int64_t spent, std::int64_t limit) {
    return std::to_string(spent) + " / " + std::to_string(limit) + " attempts";
}

}  // namespace glim::app
