/*
 * Binds the tour to the system's timers, clock and screens, asks for the reduced-motion setting on
 * each call, and gives monotonic time in seconds.
 */
#include "Tinyquarter/Tour/TourEnvironment.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"

#include <chrono>

namespace glim::app {

TourEnvironment TourEnvironment::standard() {
    return {&desktop::UiTimers::system(), Clock::system(),
            [] { return desktop::Appearance::shared().options().reduceMotion; }, attachedScreens};
}

double TourEnvironment::uptime() const {
    return std::chrono::duration<double>(clock->monotonic()).count();
}

}  // namespace glim::app
