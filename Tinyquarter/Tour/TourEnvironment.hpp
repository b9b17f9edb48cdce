#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Geometry/ScreenFrame.hpp"

#include <functional>
#include <memory>

namespace glim::app {

// What the tour runs on: the timers of its animations, the clock whose monotonic time gives
// their progress (a late tick jumps ahead), whether the desktop asks for less motion, and the
// attached screens.
struct TourEnvironment {
    desktop::UiTimers* timers = &desktop::UiTimers::system();
    std::shared_ptr<const Clock> clock = Clock::system();
    std::function<bool()> reduceMotion;
    ScreenList screens = attachedScreens;

    // The system's, with reduced motion from the desktop's appearance.
    static TourEnvironment standard();

    double uptime() const;
    bool reducesMotion() const { return reduceMotion && reduceMotion(); }
};

}  // namespace glim::app
