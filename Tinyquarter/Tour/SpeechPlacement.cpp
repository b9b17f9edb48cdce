/*
 * Places the guide's speech bubble: speechTail picks the side, then placeSpeech positions the
 * frame and aims the tail.
 */
#include "Tinyquarter/Tour/SpeechPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app {

SpeechTail speechTail(sg::Point feet, bool hanging, const sg::Rect& vf) {
    // In a frame from 0 to 1000, feet at x 300 give left and at 700 right. In one 600 wide, feet
    // at 300 have room on neither side.
    if (vf.maxX() - feet.x >= 380 && feet.x <= vf.midX()) return SpeechTail::left;
    if (feet.x - vf.minX() >= 380) return SpeechTail::right;
    return hanging ? SpeechTail::above : SpeechTail::below;
}

SpeechPlacement placeSpeech(sg::Point feet, double scale, bool hanging, sg::Size bubble, const sg::Rect& vf) {
    const SpeechTail tail = speechTail(feet, hanging, vf);
    const double w = bubble.width;
    const double h = bubble.height;
    double x = 0;
    double y = 0;
    double tip = 0;
    if (tail == SpeechTail::left || tail == SpeechTail::right) {
        x = tail == SpeechTail::left ? feet.x + 30 : feet.x - 30 - w;
        const double y0 = hanging ? feet.y + 24 * scale + 1 - h : feet.y + 2;
        // The outer max wins, so a bubble taller than the frame starts at its bottom edge.
        y = std::max(vf.minY(), std::min(y0, vf.maxY() - h));
        // Uses the clamped y, so the tail follows the guide when the bubble is shifted. The lower
        // limit of 33 wins for bubbles under 65 high.
        tip = std::max(std::min(15 * scale + feet.y - y, h - 32), 33.0);
    } else {
        x = std::max(vf.minX(), std::min(feet.x - w / 2, vf.maxX() - w));
        y = hanging ? feet.y - h - 4 : feet.y + 80;
        tip = feet.x - x;
    }
    return {tail, {{std::round(x), std::round(y)}, bubble}, tip};
}

}  // namespace glim::app
