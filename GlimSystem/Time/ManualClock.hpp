#pragma once

#include "GlimSystem/Time/Clock.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace glim {

// A clock that moves only when a test says so. Sleepers block until advance() (or, for
// continuous sleepers, suspend()) carries their clock past the deadline or their stop token fires;
// waitForSleepers() lets the test know they are parked, so no test ever sleeps to synchronise.
class ManualClock final : public Clock {
public:
    // Starts at `start` on the wall clock with zero monotonic and continuous time.
    explicit ManualClock(Date start);

    Date now() const override;
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::nanoseconds continuous() const override;
    bool waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const override;
    bool waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const override;

    // Moves all three clocks forward and wakes the sleepers whose deadline has passed.
    // Throws std::invalid_argument for a negative duration: monotonic time never goes back.
    void advance(std::chrono::nanoseconds duration);
    // Moves the wall and continuous clocks but not the monotonic one, as a suspend does.
    void suspend(std::chrono::nanoseconds duration);
    // Sets only the wall clock, as a user changing the system time does.
    void setNow(Date date);

    // Threads currently blocked in any of the waits.
    std::size_t sleeperCount() const;
    // Waits in real time, up to `bound`, until at least `count` threads are sleeping.
    bool waitForSleepers(std::size_t count, std::chrono::milliseconds bound) const;

private:
    bool waitFor(const std::chrono::nanoseconds& clock, std::chrono::nanoseconds deadline,
                 std::stop_token stop) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable_any timeMoved_;
    mutable std::condition_variable sleepersChanged_;
    Date now_;
    std::chrono::nanoseconds monotonic_{0};
    std::chrono::nanoseconds continuous_{0};
    mutable std::size_t sleepers_ = 0;
};

}  // namespace glim
