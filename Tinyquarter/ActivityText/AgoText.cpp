/*
 * Writes a span of time in whole minutes and hours, with agoText adding the wording for a past
 * moment.
 */
#include "Tinyquarter/ActivityText/AgoText.hpp"

#include <algorithm>

namespace glim::app {

std::string agoText(Date date, Date now) {
    const double elapsed = now.secondsSince(date);
    // A date later than now gives a negative span and also lands here.
    if (elapsed < 60) return "just now";
    return durationText(elapsed) + " ago";
}

std::string durationText(double seconds) {
    // Part minutes are dropped: 3900 seconds make 65 minutes, "1h 5m", and 7200 make "2h".
    const long long minutes = std::max(1LL, static_cast<long long>(seconds / 60));
    if (minutes < 60) return std::to_string(minutes) + "m";
    const long long hours = minutes / 60;
    const long long rest = minutes % 60;
    return std::to_string(hours) + "h" + (rest == 0 ? "" : " " + std::to_string(rest) + "m");
}

}  // namespace glim::app
