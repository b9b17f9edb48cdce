#include "GlimSystem/Time/Date.hpp"

#include <cmath>

#include "GlimSystem/Time/Seconds.hpp"

namespace glim {

Date Date::fromSystemClock(std::chrono::system_clock::time_point time) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(micros) / 1e6);
}

std::chrono::system_clock::time_point Date::systemClock() const {
    // To the microsecond, as fromSystemClock reads it; a date beyond the clock's range saturates.
    const double micros = std::nearbyint(unixSeconds() * 1e6);
    return std::chrono::system_clock::time_point(
        durationFromSeconds<std::chrono::system_clock::duration>(micros / 1e6));
}

}  // namespace glim
