#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

namespace glim::app {

// The short forms of a span of seconds on rows, cards and the answered history. Each writes a
// negative, infinite or not-a-number span as "0s".

// A call's running or elapsed time: "59s", "1m", "2h" (whole units, truncated).
std::string elapsedText(Date from, Date to);

// A wait on a row or card, rounded half away from zero: "59s", "1m 0s", "1h 1m" (hours are
// never folded into days).
std::string compactDurationText(double seconds);
// How much longer than `seconds` a wait runs before `compactDurationText` writes it differently;
// none for a span that is not a finite number or is already past any written one.
std::optional<double> compactDurationTextChangesAfter(double seconds);

// A wait in the answered history, the fraction dropped and capped at 365 days: "45s", "2m 5s",
// "8760h 0m".
std::string waitDurationText(double seconds);

}  // namespace glim::app
