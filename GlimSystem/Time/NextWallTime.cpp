/*
 * Searches local days in order for the first on which the wanted hour and minute give an instant
 * later than the start. Dates are handled as day numbers counted from 1970, and a candidate day
 * becomes an instant by trying the zone's offsets around it. With a month and day the search steps
 * year by year, otherwise day by day.
 */
#include "GlimSystem/Time/NextWallTime.hpp"

#include <cmath>
#include <cstdint>
#include <set>

namespace glim {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
// Eight years span the longest gap between leap days, such as 2096 to 2104, so a wanted 29
// February is reached.
constexpr int yearsSearched = 8;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 is
    // 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isValidDate(std::int64_t year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    // A day the month lacks comes back as another date: 29 February 2025 returns as 1 March.
    const Civil back = civilFromDays(daysFromCivil(year, month, day));
    return back.year == year && back.month == month && back.day == day;
}

// The earliest instant showing `wall` (local seconds since 1970 read as if UTC), if any.
std::optional<double> earliestInstantShowing(double wall, const TimeZone& zone) {
    std::set<double> offsets;
    // Probing a day either side collects the offsets before and after a clock change near `wall`.
    for (const double probe : {-static_cast<double>(secondsPerDay), 0.0, static_cast<double>(secondsPerDay)})
        offsets.insert(zone.secondsFromGMT(Date::fromUnixSeconds(wall + probe)));
    std::optional<double> earliest;
    for (const double offset : offsets) {
        const double instant = wall - offset;
        // An offset counts only if it applies at the instant it gives. When a zone goes from +1 to
        // +2 hours at 01:00 UTC, 02:30 is skipped: +1 gives 01:30 UTC, where +2 applies, and +2
        // gives 00:30 UTC, where +1 still does.
        if (zone.secondsFromGMT(Date::fromUnixSeconds(instant)) != offset) continue;
        if (!earliest || instant < *earliest) earliest = instant;
    }
    return earliest;
}

}  // namespace

std::optional<Date> nextMatchingWallTime(Date after, const WallTime& wanted, const TimeZone& zone) {
    if (!std::isfinite(after.secondsSinceReferenceDate)) return std::nullopt;
    if (wanted.hour < 0 || wanted.hour > 23 || wanted.minute < 0 || wanted.minute > 59) return std::nullopt;
    const double localAfter = after.unixSeconds() + zone.secondsFromGMT(after);
    // Starts a day early, because clocks going back across midnight can show the previous date
    // again; tryDay drops instants already past.
    const std::int64_t firstDay =
        static_cast<std::int64_t>(std::floor(localAfter / static_cast<double>(secondsPerDay))) - 1;
    const std::int64_t lastDay = firstDay + 2 + 366 * yearsSearched;
    const double timeOfDay = wanted.hour * 3600.0 + wanted.minute * 60.0;

    const auto tryDay = [&](std::int64_t days) -> std::optional<Date> {
        const auto instant =
            earliestInstantShowing(static_cast<double>(days * secondsPerDay) + timeOfDay, zone);
        // The comparison is strict, so passing a result back as `after` finds the next match.
        if (!instant || *instant <= after.unixSeconds()) return std::nullopt;
        return Date::fromUnixSeconds(*instant);
    };

    if (wanted.month && wanted.day) {
        const Civil start = civilFromDays(firstDay);
        const std::int64_t fromYear = wanted.year ? *wanted.year : start.year;
        const std::int64_t toYear = wanted.year ? *wanted.year : start.year + yearsSearched;
        for (std::int64_t year = fromYear; year <= toYear; ++year) {
            if (!isValidDate(year, *wanted.month, *wanted.day)) continue;
            const std::int64_t days = daysFromCivil(year, *wanted.month, *wanted.day);
            if (days < firstDay) continue;
            if (const auto found = tryDay(days)) return found;
        }
        return std::nullopt;
    }
    for (std::int64_t days = firstDay; days <= lastDay; ++days) {
        if (wanted.year && civilFromDays(days).year != *wanted.year) continue;
        if (const auto found = tryDay(days)) return found;
    }
    return std::nullopt;
}

}  // namespace glim
