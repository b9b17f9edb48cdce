#include "Tinyquarter/ActivityText/DurationText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glim::app {
namespace {

// Far beyond any wait, and still exact as a whole number in an int64.
constexpr double longestWrittenSpan = 1e15;

enum class Fraction { dropped, rounded };

std::int64_t wholeSeconds(double seconds, Fraction fraction) {
    if (!std::isfinite(seconds)) return 0;
    const double whole = fraction == Fraction::rounded ? std::round(seconds) : std::trunc(seconds);
    return static_cast<std::int64_t>(std::clamp(whole, 0.0, longestWrittenSpan));
}

std::string minutesAndSeconds(std::int64_t n) {
    if (n < 60) return fmt::format("{}s", n);
    if (n < 3600) return fmt::format("{}m {}s", n / 60, n % 60);
    return fmt::format("{}h {}m", n / 3600, (n % 3600) / 60);
}

}  // namespace

std::string elapsedText(Date from, Date to) {
    const std::int64_t n = wholeSeconds(to.secondsSince(from), Fraction::dropped);
    if (n < 60) return fmt::format("{}s", n);
    if (n < 3600) return fmt::format("{}m", n / 60);
    return fmt::format("{}h", n / 3600);
}

std::string compactDurationText(double seconds) {
    return minutesAndSeconds(wholeSeconds(seconds, Fraction::rounded));
}

std::optional<double> compactDurationTextChangesAfter(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const std::int64_t shown = wholeSeconds(seconds, Fraction::rounded);
    if (shown >= static_cast<std::int64_t>(longestWrittenSpan)) return std::nullopt;
    // Seconds are written under an hour, whole minutes from then on; rounding moves the text on
    // half a second before each whole one.
    const std::int64_t next = shown < 3600 ? shown + 1 : (shown / 60 + 1) * 60;
    return static_cast<double>(next) - 0.5 - seconds;
}

std::string waitDurationText(double seconds) {
    constexpr double longestWait = 31'536'000;
    return minutesAndSeconds(
        std::min(wholeSeconds(seconds, Fraction::dropped), static_cast<std::int64_t>(longestWait)));
}

}  // namespace glim::app
