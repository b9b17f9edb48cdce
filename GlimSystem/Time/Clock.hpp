#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <chrono>
#include <memory>
#include <stop_token>

namespace glim {

// The one source of time for the whole system: every timer sleeps through a Clock so tests
// can substitute a ManualClock and never wait on real time.
class Clock {
public:
    virtual ~Clock() = default;

    // The process-wide real clock.
    static std::shared_ptr<Clock> system();

    // Wall-clock time; may jump when the user or NTP sets the clock.
    virtual Date now() const = 0;
    // Time since boot, stopped while the machine is suspended (CLOCK_MONOTONIC).
    virtual std::chrono::nanoseconds monotonic() const = 0;
    // Time since boot including suspended time (CLOCK_BOOTTIME).
    virtual std::chrono::nanoseconds continuous() const = 0;

    // True once `deadline` on the monotonic clock has passed, false if `stop` fired first.
    virtual bool waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const = 0;

    // True once `duration` of monotonic time has passed, false if `stop` fired first.
    // A zero or negative duration returns true at once.
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const;

    // True once `deadline` on the continuous clock has passed, false if `stop` fired first.
    // Time spent suspended counts towards it.
    virtual bool waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const = 0;
    // As sleepFor, on the continuous clock.
    bool sleepForContinuous(std::chrono::nanoseconds duration, std::stop_token stop) const;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::nanoseconds continuous() const override;
    bool waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const override;
    bool waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const override;
};

}  // namespace glim
