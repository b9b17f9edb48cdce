/*
 * Turns a member's standing, times and context count into the short texts and colours shown for
 * it. statusText picks the wording and gets durations from runningTime, which formats them with
 * briefDuration.
 */
#include "Tinyquarter/Team/TeamTexts.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace glim::app {

namespace {

// About 31,700 years: far beyond any run, and well inside the integer range.
constexpr double longestSpan = 1e12;

// Active members are timed up to now, others up to their end. A missing time gives nothing, and
// statusText then falls back to a word such as "done".
std::optional<std::string> runningTime(const TeamMember& member, Date now) {
    if (!member.startedAt) return std::nullopt;
    if (isActive(member.standing)) return briefDuration(now.secondsSince(*member.startedAt));
    if (!member.endedAt) return std::nullopt;
    return briefDuration(member.endedAt->secondsSince(*member.startedAt));
}

std::string scaled(std::int64_t count, double divisor, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", static_cast<double>(count) / divisor, unit);
    return text;
}

}  // namespace

std::string statusText(const TeamMember& member, Date now) {
    using enum TeamMember::Standing;
    switch (member.standing) {
        case needsYou:
            return "needs you";
        case working:
            return runningTime(member, now).value_or("working");
        case errored:
            return "errored";
        case idle:
            return "idle";
        case unknown:
            return "unknown";
        case done:
            return "\u2713 " + runningTime(member, now).value_or("done");
        case stopped:
            return "\u2013 " + runningTime(member, now).value_or("stopped");
        case ended:
            return "ended";
    }
    // Reached only by a value outside the enumerators, as the switch covers those it names without
    // a default.
    return "unknown";
}

std::string briefDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Clamped before the cast, because converting a double beyond the integer's range is
    // undefined. Fractions are dropped: 59.9 gives "59s".
    const auto s = static_cast<long long>(std::min(seconds, longestSpan));
    if (s < 60) return std::to_string(s) + "s";
    // Seconds show only below ten minutes: 75 gives "1m 15s", 600 gives "10m" and 5430 gives "1h
    // 30m".
    if (s < 600) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
    if (s < 3600) return std::to_string(s / 60) + "m";
    const long long hours = s / 3600;
    const long long minutes = s % 3600 / 60;
    if (minutes == 0) return std::to_string(hours) + "h";
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

// Counts below 1000 stay exact; 1500 becomes "1.5k" and 2,300,000 becomes "2.3M".
std::string compactContextCount(std::int64_t count) {
    if (count < 1000) return std::to_string(count);
    if (count < 1'000'000) return scaled(count, 1e3, "k");
    return scaled(count, 1e6, "M");
}

const Colour& standingColour(TeamMember::Standing standing) {
    switch (standing) {
        case TeamMember::Standing::working:
            return palette::caution();
        case TeamMember::Standing::needsYou:
        case TeamMember::Standing::errored:
            return palette::negative();
        // Standings that are neither at work nor in need of attention share the quiet colour.
        default:
            return palette::tertiaryLabel();
    }
}

}  // namespace glim::app
