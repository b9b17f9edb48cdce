#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>

namespace glim {

// A local wall-clock time to look for; the calendar parts that are absent match any value.
struct WallTime {
    std::optional<int> year{};
    // With day: 1-12 and 1-31.
    std::optional<int> month{};
    std::optional<int> day{};
    int hour = 0;    // 0-23
    int minute = 0;  // 0-59

    bool operator==(const WallTime&) const = default;
};

// The first instant later than `after` whose wall-clock time in `zone` is exactly `wanted` with
// zero seconds. A time the zone skips (clocks going forward) never matches; of a time it shows
// twice (clocks going back) the earlier instant is taken. Nothing when no instant matches within
// the eight years that follow `after`, or in the year asked for.
std::optional<Date> nextMatchingWallTime(Date after, const WallTime& wanted, const TimeZone& zone);

}  // namespace glim
