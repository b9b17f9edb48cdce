#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// What the tour's animations run on: their timers, the clock whose monotonic time gives their
// progress (a late tick jumps ahead), and whether the desktop asks for less motion.
struct TourEnvironment {
    desktop::UiTimers* timers = &desktop::UiTimers::system();
    std::shared_ptr<const Clock> clock = Clock::system();
    std::function<bool()> reduceMotion;

    // The system's, with reduced motion from the desktop's appearance.
    static TourEnvironment standard();

    double uptime() const;
    bool reducesMotion() const { return reduceMotion && reduceMotion(); }
};

}  // namespace glim::app
