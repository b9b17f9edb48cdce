#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GlimSystem/Time/Date.hpp"

namespace glim {

// Reporting days and minutes are those of the gregorian calendar in UTC, whatever the
// machine's zone, so one instant gives the same day on every installation.

// "YYYY-MM-DD", a date that exists.
struct ReportingDay {
    std::string rawValue;

    static std::optional<ReportingDay> make(std::string_view text);
    explicit ReportingDay(Date date);

    bool operator==(const ReportingDay&) const = default;

private:
    explicit ReportingDay(std::string text) : rawValue(std::move(text)) {}
};

// "YYYY-MM-DDTHH:MMZ", an instant that exists.
struct ReportingMinute {
    std::string rawValue;
    std::int64_t epochMinute = 0;  // whole minutes since 1970-01-01T00:00Z

    static std::optional<ReportingMinute> make(std::string_view text);
    explicit ReportingMinute(Date date);

    // The year as its first four digits.
    int year() const;

    bool operator==(const ReportingMinute& other) const { return rawValue == other.rawValue; }

private:
    ReportingMinute(std::string text, std::int64_t minute) : rawValue(std::move(text)), epochMinute(minute) {}
};

// The year of the date in UTC.
int reportingYear(Date date);

}  // namespace glim
