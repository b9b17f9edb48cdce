#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Office/OfficeRenderPulse.hpp"
#include "Tinyquarter/Office/RenderSurface.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// Decides when the office's view runs, and watches that a running view keeps stepping frames
// when they are due: a stall is repaired in three escalating kicks, then only logged. The watch
// runs only while the view is meant to run, so a still or hidden office keeps no timer. Every decision and
// repair is logged under "render". Made only for an office whose art loaded. GUI thread only.
class OfficeRenderPacing final {
public:
    static constexpr double watchdogInterval = 2.0;
    static constexpr double stallSeconds = 1.5;

    OfficeRenderPacing(RenderSurface& surface, desktop::UiTimers& timers, std::shared_ptr<const Clock> clock);
    OfficeRenderPacing(const OfficeRenderPacing&) = delete;
    OfficeRenderPacing& operator=(const OfficeRenderPacing&) = delete;

    // After every change that may alter what the scene shows.
    void requestRender();
    // Whether the view may render at all.
    bool surfaceAvailable() const;
    // Answers in place of the view's own state, for hosts that know better and for tests.
    void setAvailabilityOverride(std::function<bool()> override) { override_ = std::move(override); }

    void checkStall();
    int stallKickStage() const { return stallKickStage_; }
    bool isContinuous() const { return pulse_.isContinuous(); }

private:
    void setPaused(bool paused);
    // Starts the watch when the view is meant to run, and stops it otherwise.
    void keepWatch();
    void logDecision(const RenderSurfaceState& state);
    bool gate(const RenderSurfaceState& state) const;
    bool available(const RenderSurfaceState& state) const;

    RenderSurface& surface_;
    std::shared_ptr<const Clock> clock_;
    OfficeRenderPulse pulse_;
    std::function<bool()> override_;
    std::string lastDecisionLog_;
    desktop::UiTimers& timers_;
    int stallKickStage_ = 0;
    bool checkingStall_ = false;
    std::unique_ptr<desktop::UiTimer> watchdog_;
    std::unique_ptr<desktop::UiTimer> watchdogRelease_;
};

}  // namespace glim::app
