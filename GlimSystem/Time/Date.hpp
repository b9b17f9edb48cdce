#pragma once

#include <chrono>
#include <compare>

namespace glim {

// An instant as the stored files carry it: seconds since 2001-01-01T00:00:00Z.
struct Date {
    // Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
    static constexpr double referenceOffsetFromUnix = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixSeconds(double seconds) { return Date{seconds - referenceOffsetFromUnix}; }
    static Date fromSystemClock(std::chrono::system_clock::time_point time);

    double unixSeconds() const { return secondsSinceReferenceDate + referenceOffsetFromUnix; }
    std::chrono::system_clock::time_point systemClock() const;

    Date advanced(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    double secondsSince(Date earlier) const {
        return secondsSinceReferenceDate - earlier.secondsSinceReferenceDate;
    }

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

}  // namespace glim
