#pragma once

#include <chrono>
#include <cmath>

namespace glim {

// A count of seconds (a setting, a stored interval, a date) as a std::chrono duration, rounded to
// the nearest tick. The conversion saturates: a count beyond the duration's range, infinity
// included, gives its max() or min() instead of overflowing into a wrong sign; NaN gives zero.
template <class Duration = std::chrono::nanoseconds>
Duration durationFromSeconds(double seconds) {
    if (std::isnan(seconds)) return Duration::zero();
    using Period = typename Duration::period;
    // long double holds every 64-bit count exactly, so the range test is exact too.
    const long double ticks = std::round(static_cast<long double>(seconds) * Period::den / Period::num);
    if (ticks >= static_cast<long double>(Duration::max().count())) return Duration::max();
    if (ticks <= static_cast<long double>(Duration::min().count())) return Duration::min();
    return Duration(static_cast<typename Duration::rep>(ticks));
}

}  // namespace glim
