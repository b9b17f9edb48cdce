/*
 * Turns text and Date values into UTC calendar days and minutes. Parsing goes through digits and
 * epochDay, which give nullopt for malformed text or a date that does not exist. Conversion from a
 * Date goes through floorSeconds first, so day, minute and year all start from a whole second.
 */
#include "GlimCore/Reporting/ReportingTime.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace glim {
namespace {

using namespace std::chrono;

// Does no bounds check: the caller must have made sure that offset + count lies within the text.
std::optional<int> digits(std::string_view text, std::size_t offset, std::size_t count) {
    int value = 0;
    for (std::size_t index = offset; index < offset + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The day's number since 1970 when the text names a day that exists.
std::optional<std::int64_t> epochDay(std::string_view text) {
    // Longer text is accepted because ReportingMinute::make passes all its 17 characters;
    // ReportingDay::make checks for exactly 10 itself.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    if (!year || !month || !day) return std::nullopt;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Well-formed digits may still name no real day: 2023-02-29 is refused here, while 1970-01-02
    // passes and gives 1.
    if (!date.ok()) return std::nullopt;
    return sys_days{date}.time_since_epoch().count();
}

// Rounds down rather than toward zero, so half a second before 1970 becomes -1 and falls on
// 1969-12-31.
sys_seconds floorSeconds(Date date) {
    return sys_seconds{seconds{static_cast<std::int64_t>(std::floor(date.unixSeconds()))}};
}

}  // namespace

std::optional<ReportingDay> ReportingDay::make(std::string_view text) {
    if (text.size() != 10 || !epochDay(text)) return std::nullopt;
    return ReportingDay{std::string(text)};
}

ReportingDay::ReportingDay(Date date) {
    const year_month_day day{floor<days>(floorSeconds(date))};
    rawValue = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                           static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

std::optional<ReportingMinute> ReportingMinute::make(std::string_view text) {
    if (text.size() != 17 || text[10] != 'T' || text[13] != ':' || text[16] != 'Z') return std::nullopt;
    const auto day = epochDay(text);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    if (!day || !hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    // 1970-01-02T01:30Z gives 1 * 1440 + 60 + 30 = 1530.
    return ReportingMinute{std::string(text), *day * 1440 + *hour * 60 + *minute};
}

ReportingMinute::ReportingMinute(Date date) {
    const sys_seconds instant = floorSeconds(date);
    const sys_days dayStart = floor<days>(instant);
    const year_month_day day{dayStart};
    const hh_mm_ss time{instant - dayStart};
    rawValue = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}Z", static_cast<int>(day.year()),
                           static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                           time.hours().count(), time.minutes().count());
    // Flooring agrees with make before 1970 too: one second earlier is 1969-12-31T23:59Z, minute
    // -1 by either route.
    epochMinute = floor<minutes>(instant).time_since_epoch().count();
}

int ReportingMinute::year() const {
    return std::stoi(rawValue.substr(0, 4));
}

int reportingYear(Date date) {
    return static_cast<int>(year_month_day{floor<days>(floorSeconds(date))}.year());
}

}  // namespace glim
