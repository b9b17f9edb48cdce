/*
 * Takes the fixed bar and pane off a size, finds a whole scale for what remains, and adds them
 * back.
 */
#include "Tinyquarter/Windowed/FittedContentSize.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app {

sg::Size fittedContentSize(sg::Size proposed, sg::Size room, double paneWidth, double barHeight,
                           std::optional<sg::Size> visible) {
    // The tighter axis decides: for a 320 by 200 room, 1000 by 640 left after bar and pane gives
    // min(3.2, 3.125), so scale 3.
    const double wanted = std::max(1.0, std::round(std::min((proposed.height - barHeight) / room.height,
                                                            (proposed.width - paneWidth) / room.width)));
    double scale = wanted;
    if (visible) {
        // Rounded down, since rounding up would overflow the screen: a fit of 2.9 allows scale 2.
        const double fit = std::floor(
            std::min((visible->height - barHeight) / room.height, (visible->width - paneWidth) / room.width));
        scale = fit < 1 ? 1 : std::min(wanted, fit);
    }
    return {paneWidth + room.width * scale, room.height * scale + barHeight};
}

}  // namespace glim::app
