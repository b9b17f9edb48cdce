#include <sys/timerfd.h>
#include <time.h>

#include <stop_token>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// A condition variable waits on the monotonic clock, which stands still while the machine is
// suspended; a timerfd on CLOCK_BOOTTIME fires at the continuous deadline however long it slept.
bool SystemClock::waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const {
    // A zero expiry would disarm the timer rather than fire it, so a passed deadline returns here.
    if (continuous() >= deadline) return true;
    if (stop.stop_requested()) return false;
    const sys::FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    if (!timer.isOpen()) sys::throwErrno("timerfd_create", "CLOCK_BOOTTIME");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(seconds.count());
    expiry.it_value.tv_nsec = static_cast<long>((deadline - seconds).count());
    if (::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
        sys::throwErrno("timerfd_settime", "CLOCK_BOOTTIME");
    const sys::Waker waker = sys::Waker::create();
    const std::stop_callback wakeOnStop(stop, [&waker] { waker.wake(); });
    const sys::PollOutcome outcome =
        sys::pollWait(timer.get(), sys::PollInterest::readable, sys::waitForever, &waker);
    return outcome != sys::PollOutcome::woken || continuous() >= deadline;
}

}  // namespace glim
