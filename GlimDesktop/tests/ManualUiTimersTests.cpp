/*
 * Moves a hand-driven clock forward and checks that callbacks see their own due time in now(), not
 * the end of the advance.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(ManualUiTimers, RunsEachDueTickAtItsOwnMomentAndStopsWithItsHandle) {
    ManualUiTimers timers;
    std::vector<double> ticks;
    auto fast = timers.repeating(0.3, [&] { ticks.push_back(timers.now()); });
    std::vector<double> once;
    auto single = timers.once(0.5, [&] { once.push_back(timers.now()); });
    // Ticks fall at 0.3, 0.6 and 0.9; the next would be 1.2.
    timers.advance(1.0);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(ticks[2], 0.9, 1e-9);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NEAR(once[0], 0.5, 1e-9);
    fast.reset();
    timers.advance(1.0);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(once.size(), 1u);
    // The fired one-shot still counts while its handle is held.
    EXPECT_EQ(timers.activeCount(), 1u);
}

}  // namespace
}  // namespace glim::desktop
