/*
 * Computes a preview frame from the elapsed seconds alone and keeps no state between calls, so
 * frames can be asked for in any order.
 */
#include "Tinyquarter/Settings/General/IslandPreviewLayout.hpp"

#include "Tinyquarter/IslandPanel/IslandPose.hpp"

#include <algorithm>

namespace glim::app {

IslandPreviewFrame layoutIsland(IslandPreferences::Animation animation, PreviewDisplay display, bool final,
                                double elapsed) {
    constexpr double fullyOpen = 0.48;
    constexpr double previewHeight = 112;
    const double hold = previewHold(animation);
    // The character starts halfway through the opening and stays at 0 until then.
    const double t = std::max(elapsed - 0.24, 0.0);
    const double after = t - previewDuration(animation) - 0.8;
    IslandPreviewFrame frame;
    if (final)
        frame.open = fullyOpen;
    else if (after >= hold)
        frame.open = std::min(fullyOpen - (after - hold), elapsed);
    else
        frame.open = std::min(fullyOpen, elapsed);
    // Closing 0.1 s past the hold leaves open at 0.38, and from 0.48 s on it is not positive. The
    // elapsed test keeps the first frame, also at 0, from counting as over.
    frame.over = frame.open <= 0 && elapsed > 0;
    frame.attached = display == PreviewDisplay::notch;
    const double width = frame.attached ? 116 : 94;
    const double top = frame.attached ? 20 : 26;
    frame.base = QRectF((228 - width) / 2, previewHeight - top - 44, width, 44);
    if (after >= 0) frame.sinceLeaving = after;
    frame.sinceArriving = t;
    return frame;
}

}  // namespace glim::app
