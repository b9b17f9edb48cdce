#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// Keeps the office's view paused but for a short frame window after each still change, or
// running while the scene moves. GUI thread only.
class OfficeRenderPulse final {
public:
    static constexpr double frameWindow = 0.05;

    OfficeRenderPulse(desktop::UiTimers& timers, std::function<void(bool paused)> setPaused);

    void hold(bool continuous, bool paused);
    // Runs the view for one frame window; a pulse within the window starts it again.
    void pulse();
    bool isContinuous() const { return continuous_; }

private:
    desktop::UiTimers& timers_;
    std::function<void(bool)> setPaused_;
    std::unique_ptr<desktop::UiTimer> pendingPause_;
    bool continuous_ = false;
};

}  // namespace glim::app
