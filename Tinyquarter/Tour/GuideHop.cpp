/*
 * Turns a hop's two end points, final scale and headroom into a parabolic arc, then samples feet,
 * pose, scale and lean from it without keeping state between calls.
 */
#include "Tinyquarter/Tour/GuideHop.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glim::app {

GuideHop::GuideHop(sg::Point from, sg::Point to, double endScale, bool low, const sg::Rect& visibleFrame)
    : from_(from), to_(to), endScale_(endScale), low_(low) {
    // A 200-point hop rises 76, as 200 * 0.38 is below 134; with no headroom left the path is a
    // straight line.
    hop_ = std::min({low ? 22.0 : 134.0, distance() * 0.38,
                     std::max(visibleFrame.maxY() - std::max(from.y, to.y) - 80, 0.0)});
}

double GuideHop::distance() const {
    return std::hypot(to_.x - from_.x, to_.y - from_.y);
}

GuideHop::Frame GuideHop::at(double progress) const {
    const double v = std::clamp(progress, 0.0, 1.0);
    const double dx = to_.x - from_.x;
    const double dy = to_.y - from_.y;
    const double x = from_.x + dx * (low_ ? 1 - (1 - v) * (1 - v) : v);
    // The factor 4v(1 - v) is 0 at both ends and 1 halfway.
    const double y = hop_ * 4 * v * (1 - v) + from_.y + dy * (low_ && dy < 0 ? v * v : v);
    const GuidePose running = dx > 0 ? GuidePose::runningRight : GuidePose::runningLeft;
    return {{x, y},
            !low_ && v < 0.65 ? running : GuidePose::standing,
            (endScale_ - 3) * v + 3,
            -0.12 * std::sin(2 * std::numbers::pi * v)};
}

}  // namespace glim::app
