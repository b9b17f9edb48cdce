/*
 * Turns usage readings and times into the short strings, the bar colour and the HUD entry. The
 * functions keep no state and take the current time as an argument, so a caller moves a text on by
 * passing a later one. The percentage texts share one clamp and the time texts one conversion to
 * whole seconds, which settle odd numbers before any wording is chosen.
 */
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsText.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app::usage {

namespace {

constexpr long long day = 86'400;

double clampedUsed(double usedPercent) {
    if (!std::isfinite(usedPercent)) return 100;
    return std::clamp(usedPercent, 0.0, 100.0);
}

// Whole seconds, truncated toward zero; spans no clock can hold count as far away.
long long wholeSeconds(double seconds) {
    // Casting NaN or a double beyond the range of long long is undefined, so both are dealt with
    // before the cast.
    if (std::isnan(seconds)) return 0;
    constexpr double limit = 1e15;
    return static_cast<long long>(std::clamp(seconds, -limit, limit));
}

}  // namespace

std::string percentLeftText(double usedPercent) {
    const long long left = std::llround(100 - clampedUsed(usedPercent));
    return std::to_string(left) + "% left";
}

std::string summary(const HarnessStatus& status, Date now) {
    const auto& usage = status.usage;
    std::string state = "unavailable";
    if (usage && !usage->limits.empty()) {
        const double used = usage->limits.front().usedPercent;
        // Checked here because percentLeftText would turn a number that is not finite into "0%
        // left"; the state stays "unavailable" instead.
        if (std::isfinite(used)) state = percentLeftText(used);
        // Age wins over the number: from exactly 86,400 seconds on, "cached" replaces the share.
        if (wholeSeconds(now.secondsSince(usage->updatedAt)) >= day) state = "cached";
    }
    return status.identity.displayName + " " + state;
}

std::string ageText(Date updatedAt, Date now) {
    const long long seconds = wholeSeconds(now.secondsSince(updatedAt));
    // A reading stamped later than `now` gives negative seconds and lands here too.
    if (seconds < 60) return "updated now";
    if (seconds <= 3599) return "updated " + std::to_string(seconds / 60) + "m ago";
    if (seconds >= day) return "updated " + std::to_string(seconds / day) + "d ago";
    return "updated " + std::to_string(seconds / 3600) + "h ago";
}

std::string resetText(Date resetsAt, Date now) {
    const long long seconds = wholeSeconds(resetsAt.secondsSince(now));
    if (seconds < 1) return "reset due";
    // From 1 to 59 seconds the division gives 0, so the floor shows "in 1m" until the reset is
    // due.
    if (seconds <= 3599) return "in " + std::to_string(std::max(1LL, seconds / 60)) + "m";
    if (seconds >= day)
        return "in " + std::to_string(seconds / day) + "d " + std::to_string((seconds % day) / 3600) + "h";
    // For example, 15,120 seconds give 4 hours and a remainder of 720 seconds: "in 4h 12m".
    return "in " + std::to_string(seconds / 3600) + "h " + std::to_string((seconds % 3600) / 60) + "m";
}

const Colour& barColour(double usedPercent) {
    // The upper bounds 30 and 50 are inclusive, 80 and 100 are not: 50 is still the accent, 80
    // already critical. NaN fails every comparison and ends as exhausted.
    if (usedPercent <= 30) return palette::meterLow();
    if (usedPercent <= 50) return palette::accent();
    if (usedPercent < 80) return palette::meterHigh();
    if (usedPercent < 100) return palette::meterCritical();
    return palette::meterExhausted();
}

std::vector<HarnessStatus> harnessesWithLimits(const Snapshot& snapshot) {
    std::vector<HarnessStatus> shown;
    for (const auto& status : snapshot.harnesses)
        if (status.capabilities.reportsUsageLimits) shown.push_back(status);
    return shown;
}

HudEntry hudEntry(const std::vector<std::string>& summaries) {
    if (summaries.empty()) return {};
    HudEntry entry{.title = "Usage · ", .toolTip = "", .hidden = false};
    for (std::size_t index = 0; index < summaries.size(); ++index) {
        if (index < 2) entry.title += (index == 0 ? "" : " · ") + summaries[index];
        entry.toolTip += (index == 0 ? "" : "\n") + summaries[index];
    }
    // Three summaries A, B and C give "Usage · A · B +1 ›".
    if (summaries.size() >= 3) entry.title += " +" + std::to_string(summaries.size() - 2);
    entry.title += " ›";
    return entry;
}

}  // namespace glim::app::usage
