/*
 * Maps a fill share to a palette colour through rising limits; exactly 0.8 already takes the
 * higher step.
 */
#include "Tinyquarter/SessionPane/ContextPressure.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

namespace glim::app {

const Colour& contextPressureColour(double fraction) {
    if (fraction < 0.5) return palette::meterLow();
    if (fraction < 0.8) return palette::accent();
    if (fraction < 0.95) return palette::meterHigh();
    return palette::meterCritical();
}

}  // namespace glim::app
