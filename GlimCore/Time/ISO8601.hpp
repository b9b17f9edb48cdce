#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimSystem/Time/Date.hpp"

// The one reading and writing of ISO-8601 timestamps in the program's own JSON (hook spool records,
// decision-socket messages) and of the harnesses' timestamps.
namespace glim::ISO8601 {

// "2026-03-01T09:30:00.250Z": always UTC, always milliseconds. The instant is cut down to its
// millisecond, never rounded up, so a time written and read back is never later than the instant
// it came from. Instants outside the years 0000-9999 are written as the nearest end of that range
// and a date that is not a number as the reference date.
std::string format(Date date);

// "2026-03-01T14:05:00Z": UTC, cut down to the second, for texts people read. Out-of-range and
// non-numeric dates are written as format writes them.
std::string formatSeconds(Date date);

// "YYYY-MM-DDTHH:MM:SS", an optional fraction of one or more digits (nanoseconds are kept, further
// digits dropped), then "Z" or an offset "+HH:MM", "+HHMM" or "+HH" (or "-"). Anything else,
// including an impossible calendar date, leap second, white space or lower-case designators, gives
// nullopt.
std::optional<Date> parse(std::string_view text);

// A JSON value read as a timestamp: a string, or DecodingError typeMismatch "a string"; a string
// that does not parse is DecodingError dataCorrupted "not an ISO-8601 timestamp: " and the text.
Date decode(const nlohmann::json& value);

// A date field written as ISO-8601 text, for json::required<ISO8601::Timestamp>(object, "key").
struct Timestamp {
    Date date;
    bool operator==(const Timestamp&) const = default;
};

void fromJson(const nlohmann::json& value, Timestamp& timestamp);
nlohmann::ordered_json toJson(const Timestamp& timestamp);

}  // namespace glim::ISO8601
