#include "Tinyquarter/Office/OfficeRenderPulse.hpp"

namespace glim::app {

OfficeRenderPulse::OfficeRenderPulse(desktop::UiTimers& timers, std::function<void(bool paused)> setPaused)
    : timers_(timers), setPaused_(std::move(setPaused)) {}

void OfficeRenderPulse::hold(bool continuous, bool paused) {
    pendingPause_.reset();
    continuous_ = continuous;
    setPaused_(paused);
}

void OfficeRenderPulse::pulse() {
    pendingPause_.reset();
    continuous_ = false;
    setPaused_(false);
    // The timer is released with the pulse, so the callback never outlives it.
    pendingPause_ = timers_.once(frameWindow, [this] { setPaused_(true); });
}

}  // namespace glim::app
