/*
 * Keeps three times behind one mutex and lets threads block on two of them. Both waits share one
 * routine, which counts the caller as a sleeper and parks it on a condition variable that
 * advance() and suspend() notify. A second condition variable reports changes of that count, so a
 * thread can wait for others to be parked before it moves time.
 */
#include "GlimSystem/Time/ManualClock.hpp"

#include <stdexcept>

namespace glim {
namespace {

void requireForward(std::chrono::nanoseconds duration) {
    if (duration < std::chrono::nanoseconds::zero())
        throw std::invalid_argument("A manual clock cannot move backwards.");
}

double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

ManualClock::ManualClock(Date start) : now_(start) {}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::nanoseconds ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

std::chrono::nanoseconds ManualClock::continuous() const {
    std::lock_guard lock(mutex_);
    return continuous_;
}

bool ManualClock::waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const {
    return waitFor(monotonic_, deadline, std::move(stop));
}

bool ManualClock::waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const {
    return waitFor(continuous_, deadline, std::move(stop));
}

// `clock` refers to a guarded member instead of copying it, so the predicate sees time move; it
// may be read only under the mutex.
bool ManualClock::waitFor(const std::chrono::nanoseconds& clock, std::chrono::nanoseconds deadline,
                          std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    // A deadline already reached returns true at once, even after a stop request, without counting
    // as a sleeper.
    if (clock >= deadline) return true;
    ++sleepers_;
    sleepersChanged_.notify_all();
    // Gives the predicate's last value: false means the stop came before the deadline.
    const bool reached = timeMoved_.wait(lock, stop, [&] { return clock >= deadline; });
    --sleepers_;
    sleepersChanged_.notify_all();
    return reached;
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
    requireForward(duration);
    {
        std::lock_guard lock(mutex_);
        monotonic_ += duration;
        continuous_ += duration;
        now_ = now_.advanced(seconds(duration));
    }
    timeMoved_.notify_all();
}

void ManualClock::suspend(std::chrono::nanoseconds duration) {
    requireForward(duration);
    {
        std::lock_guard lock(mutex_);
        continuous_ += duration;
        now_ = now_.advanced(seconds(duration));
    }
    timeMoved_.notify_all();
}

void ManualClock::setNow(Date date) {
    std::lock_guard lock(mutex_);
    now_ = date;
}

// A woken thread still counts until it gets the mutex back, so the number can lag just after
// advance().
std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, bound, [&] { return sleepers_ >= count; });
}

}  // namespace glim
