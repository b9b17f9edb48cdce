#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/BoottimeTimer.hpp"

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace glim::desktop {

// A one-shot on CLOCK_BOOTTIME through a timerfd that the event loop watches: unlike a QTimer it
// keeps counting while the machine is suspended. The call runs from the event loop, so it may
// release its own handle. GUI thread only.
class BoottimeDeadline final : public UiTimer {
public:
    BoottimeDeadline(double seconds, std::function<void()> fire);
    ~BoottimeDeadline() override;

    BoottimeDeadline(const BoottimeDeadline&) = delete;
    BoottimeDeadline& operator=(const BoottimeDeadline&) = delete;

private:
    std::optional<sys::BoottimeTimer> timer_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<UiTimer> fallback_;
    std::shared_ptr<std::function<void()>> fire_;
};

}  // namespace glim::desktop
