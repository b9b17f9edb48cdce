/*
 * Turns typed text into whole numbers and reminder lists, giving nothing rather than a partial
 * result when some of it does not read.
 */
#include "Tinyquarter/Settings/Pages/SettingsNumbers.hpp"

#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <charconv>
#include <string>

namespace glim::app {

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    const std::string trimmedText = sys::trimmed(text);
    std::string_view digits = trimmedText;
    // from_chars takes a "-" but no "+".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Rejects a sign after the removed "+", so "++5" and "+-5" fail while "+5" and "-5" pass.
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && trimmedText.starts_with('+')))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Stopping early counts as failure: "5m" leaves the "m" unread. A number beyond int64 sets the
    // error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::int64_t>> parseReminderMinutes(std::string_view text) {
    std::vector<std::int64_t> minutes;
    // "2, 5" yields the pieces "2" and " 5". A doubled or trailing comma yields an empty piece,
    // which rejects the list.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const auto number =
            parseWholeNumber(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!number) return std::nullopt;
        minutes.push_back(*number);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (!ApprovalReminderPreferences{.enabled = true, .minutes = minutes}.hasValidMinutes())
        return std::nullopt;
    return minutes;
}

}  // namespace glim::app
