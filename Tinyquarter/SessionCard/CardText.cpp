/*
 * Formats counts, identifiers and owed work as short texts, and searches text and entries for the
 * card. textUnlessContained decides through containsIgnoringCase.
 */
#include "Tinyquarter/SessionCard/CardText.hpp"

#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

#include <fmt/format.h>

namespace glim::app {

std::string compactCount(std::int64_t n) {
    // Negating as unsigned gives the right magnitude even for the smallest 64-bit value, where -n
    // would overflow.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (magnitude <= 999) return std::to_string(n);
    // The unit is chosen before rounding, which is why 999,999 reads "1000.0k" and not "1.0M".
    if (magnitude <= 999'999) return fmt::format("{:.1f}k", static_cast<double>(n) / 1000);
    return fmt::format("{:.1f}M", static_cast<double>(n) / 1'000'000);
}

std::string shortSessionID(const std::string& native) {
    // Counts graphemes, not bytes, so the cut never splits a visible character.
    if (sys::graphemeCount(native) <= 12) return native;
    return sys::prefixGraphemes(native, 8) + "\u2026";
}

std::string gatedStepsQuestionsText(const OwedWork& owed) {
    std::string text;
    if (!owed.deniedOperations.empty()) {
        const std::size_t count = owed.deniedOperations.size();
        text = fmt::format("{} gated step{}", count, count == 1 ? "" : "s");
    }
    if (owed.declinedQuestions > 0) {
        if (!text.empty()) text += " and ";
        text += fmt::format("{} question{}", owed.declinedQuestions, owed.declinedQuestions == 1 ? "" : "s");
    }
    return text;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    // An empty part is found in any text, so textUnlessContained drops an empty detail once there
    // is a title.
    return sys::lowercased(text).find(sys::lowercased(part)) != std::string::npos;
}

std::optional<std::string> textUnlessContained(const std::optional<std::string>& title,
                                               const std::optional<std::string>& detail) {
    if (!detail) return std::nullopt;
    if (title && containsIgnoringCase(*title, *detail)) return std::nullopt;
    return detail;
}

std::optional<std::size_t> lastAssistantIndex(const std::vector<OutputEntry>& entries) {
    // i stays one ahead of the index, because an unsigned index could not drop below zero to end
    // the loop.
    for (std::size_t i = entries.size(); i > 0; --i) {
        if (entries[i - 1].kind == OutputEntry::Kind::assistant) return i - 1;
    }
    return std::nullopt;
}

}  // namespace glim::app
