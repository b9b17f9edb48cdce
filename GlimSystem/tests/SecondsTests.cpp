/*
 * Checks the conversion of floating-point seconds to an integer chrono duration: round to the
 * nearest tick, clamp to the ends of the range, and turn NaN into zero. Casting an out-of-range
 * double straight to an integer would be undefined behavior.
 */
#include "GlimSystem/Time/Seconds.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace glim {
namespace {

using namespace std::chrono_literals;

TEST(DurationFromSeconds, RoundsToTheTickAndSaturatesAtTheRange) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const auto most = std::chrono::nanoseconds::max();
    const auto least = std::chrono::nanoseconds::min();
    struct Case {
        double seconds;
        std::chrono::nanoseconds expected;
    };
    // 1e10 s would be 1e19 ns, above the roughly 9.22e18 a 64-bit count can hold, so it becomes
    // the maximum.
    const std::vector<Case> cases = {
        {0, 0ns},
        {1.5, 1500ms},
        {-2, -2s},
        {0.0000000004, 0ns},
        {0.0000000006, 1ns},
        {15, 15s},
        // 9.2e9 s is the last second nanoseconds can count.
        {9.2e9, std::chrono::nanoseconds(9'200'000'000'000'000'000)},
        {1e10, most},
        {1e300, most},
        {infinity, most},
        {-1e10, least},
        {-infinity, least},
        {std::numeric_limits<double>::quiet_NaN(), 0ns},
    };
    for (const Case& c : cases) EXPECT_EQ(durationFromSeconds(c.seconds), c.expected) << c.seconds;

    // Rounding and clamping follow the requested duration type: 0.0015 s is 1.5 ms and gives 2 ms.
    EXPECT_EQ(durationFromSeconds<std::chrono::milliseconds>(0.0015), 2ms);
    EXPECT_EQ(durationFromSeconds<std::chrono::milliseconds>(1e300), std::chrono::milliseconds::max());
    EXPECT_EQ(durationFromSeconds<std::chrono::microseconds>(800000000.25), 800000000250000us);
    EXPECT_EQ(durationFromSeconds<std::chrono::seconds>(1e30), std::chrono::seconds::max());
}

}  // namespace
}  // namespace glim
