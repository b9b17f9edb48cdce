/*
 * Turns the first reset phrase found in a limit text into a date. The phrase becomes a 24-hour
 * wall time, with month, day and year left unset when the text omits them, and
 * nextMatchingWallTime searches for it from the failure onwards. Each step that cannot be
 * completed ends in an empty result instead of a guess.
 */
#include "GlimAdapterClaudeCode/Recovery/StatedReset.hpp"

#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Time/NextWallTime.hpp"

#include <array>
#include <charconv>
#include <string>

namespace glim::claude {
namespace {

constexpr double fiveHourWindow = 18600;
constexpr double longWindow = 608400;

// statedReset reads the groups by number, 1 to 7 in the order listed below, so a new capturing
// group would shift them. The pattern is compiled once, on the first call.
const sys::Regex& resetPattern() {
    // month letters, day, year, hour, minutes, am/pm, zone
    static const sys::Regex pattern = sys::Regex::compile(
        R"(resets\s+(?:([A-Za-z]{3})[a-z]*\.?\s+(\d{1,2}),?\s+(?:(\d{4}),?\s+)?(?:at\s+)?)?(\d{1,2})(?::(\d{2}))?\s*(am|pm)(?:\s*\(([^)]+)\))?)",
        {.caseInsensitive = true});
    return pattern;
}

// Gives 0 when nothing can be parsed. The pattern passes at most four digits, so the value cannot
// overflow.
int number(const std::string& digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The pattern captures only three letters, so "Sept" and "September" both arrive as "Sep" and give
// 9.
std::optional<int> monthNumber(std::string letters) {
    static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    for (char& c : letters) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::size_t index = 0; index < months.size(); ++index)
        if (letters == months[index]) return static_cast<int>(index) + 1;
    return std::nullopt;
}

}  // namespace

std::optional<Date> statedReset(std::string_view text, std::string_view limit, Date after,
                                const TimeZone& fallback) {
    const sys::RegexResult result = resetPattern().search(text);
    if (result.outcome != sys::RegexOutcome::matched) return std::nullopt;
    const sys::RegexMatch& match = *result.match;

    // Groups 4 and 6 are mandatory in the pattern and can be read unchecked after a match; the
    // optional groups are tested first.
    const int hour = number(*match.group(4));
    if (hour < 1 || hour > 12) return std::nullopt;
    const int minute = match.group(5) ? number(*match.group(5)) : 0;
    if (minute > 59) return std::nullopt;
    const bool pm = (*match.group(6))[0] == 'p' || (*match.group(6))[0] == 'P';

    WallTime wanted;
    // 12am becomes 0, 12pm stays 12 and 7pm becomes 19.
    wanted.hour = hour == 12 ? (pm ? 12 : 0) : hour + (pm ? 12 : 0);
    wanted.minute = minute;
    if (match.group(1) && match.group(2)) {
        wanted.month = monthNumber(*match.group(1));
        if (!wanted.month) return std::nullopt;
        wanted.day = number(*match.group(2));
        if (match.group(3)) wanted.year = number(*match.group(3));
    }

    std::optional<TimeZone> zone = fallback;
    // An unknown zone name overwrites the fallback with nothing, so the text is rejected rather
    // than read in the wrong zone.
    if (match.group(7)) zone = TimeZone::named(*match.group(7));
    if (!zone) return std::nullopt;

    const std::optional<Date> reset = nextMatchingWallTime(after, wanted, *zone);
    if (!reset) return std::nullopt;
    const double window = limit == "5h" ? fiveHourWindow : longWindow;
    // With "5h" and a failure at 10:00, a reset at 3pm is 18,000 s away and passes; one at 4pm is
    // 21,600 s away and is dropped.
    if (reset->secondsSince(after) > window) return std::nullopt;
    return reset;
}

}  // namespace glim::claude
