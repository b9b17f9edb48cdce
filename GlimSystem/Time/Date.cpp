#include "GlimSystem/Time/Date.hpp"

#include <cmath>

namespace glim {

Date Date::fromSystemClock(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(micros) / 1e6);
}

std::chrono::system_clock::time_point Date::systemClock() const {
    const auto micros = static_cast<long long>(std::llround(unixSeconds() * 1e6));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(micros)));
}

}  // namespace glim
