/*
 * Wraps a non-blocking timerfd: start arms it once with a relative delay, and takeExpiry polls it
 * by reading.
 */
#include "GlimSystem/Time/BoottimeTimer.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glim::sys {

std::optional<BoottimeTimer> BoottimeTimer::start(double seconds) {
    FileDescriptor descriptor(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!descriptor.isOpen()) return std::nullopt;
    // Zero would disarm it.
    const double clamped = std::max(seconds, 1e-9);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(std::floor(clamped));
    when.it_value.tv_nsec = static_cast<long>((clamped - std::floor(clamped)) * 1e9);
    // Truncating the product to whole nanoseconds can still leave 0 for a tiny delay.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    if (::timerfd_settime(descriptor.get(), 0, &when, nullptr) != 0) return std::nullopt;
    return BoottimeTimer(std::move(descriptor));
}

bool BoottimeTimer::takeExpiry() const {
    std::uint64_t expirations = 0;
    // Before expiry the non-blocking read fails with EAGAIN, giving false; a successful read
    // resets the kernel's count, so a second call gives false too.
    return ::read(descriptor_.get(), &expirations, sizeof expirations) == sizeof expirations;
}

}  // namespace glim::sys
