/*
 * Reads the kernel clocks and turns relative sleeps into waits for an absolute deadline. The sleep
 * methods of Clock read the matching clock once, add the duration and hand over to the virtual
 * wait, so a substituted clock controls both the reading and the waiting. SystemClock::waitUntil
 * blocks on a condition variable that nothing notifies; the deadline or the stop token ends the
 * wait.
 */
#include "GlimSystem/Time/Clock.hpp"

#include "GlimSystem/Core/SystemError.hpp"

#include <time.h>

#include <condition_variable>
#include <mutex>

namespace glim {
namespace {

std::chrono::nanoseconds readClock(clockid_t clock, const char* name) {
    timespec value{};
    if (clock_gettime(clock, &value) != 0) sys::throwErrno("clock_gettime", name);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

// Saturates so "sleep forever" does not overflow into the past.
std::chrono::nanoseconds deadlineAfter(std::chrono::nanoseconds start, std::chrono::nanoseconds duration) {
    // Compares by subtraction because the sum itself could overflow, which is undefined for signed
    // counts. start must not be negative, or the subtraction would overflow instead.
    return duration > std::chrono::nanoseconds::max() - start ? std::chrono::nanoseconds::max()
                                                              : start + duration;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> instance = std::make_shared<SystemClock>();
    return instance;
}

bool Clock::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const {
    if (duration <= std::chrono::nanoseconds::zero()) return true;
    return waitUntil(deadlineAfter(monotonic(), duration), std::move(stop));
}

bool Clock::sleepForContinuous(std::chrono::nanoseconds duration, std::stop_token stop) const {
    if (duration <= std::chrono::nanoseconds::zero()) return true;
    return waitUntilContinuous(deadlineAfter(continuous(), duration), std::move(stop));
}

Date SystemClock::now() const {
    return Date::fromSystemClock(std::chrono::system_clock::now());
}

std::chrono::nanoseconds SystemClock::monotonic() const {
    return readClock(CLOCK_MONOTONIC, "CLOCK_MONOTONIC");
}

std::chrono::nanoseconds SystemClock::continuous() const {
    return readClock(CLOCK_BOOTTIME, "CLOCK_BOOTTIME");
}

bool SystemClock::waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const {
    // A passed deadline wins even over a stop that was already requested.
    if (monotonic() >= deadline) return true;
    // steady_clock is CLOCK_MONOTONIC on Linux, so the deadline needs no translation.
    const std::chrono::steady_clock::time_point until(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
    std::mutex mutex;
    std::condition_variable_any wakeup;
    std::unique_lock lock(mutex);
    // The predicate never holds, so a spurious wakeup goes back to waiting.
    wakeup.wait_until(lock, stop, until, [] { return false; });
    // A stop that arrives as the deadline passes still counts as a completed wait.
    return !stop.stop_requested() || monotonic() >= deadline;
}

}  // namespace glim
