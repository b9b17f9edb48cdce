/*
 * Maps seconds since an arrival or departure began to the character's position, picture, squash,
 * dust and badge. The four timelines keep no state, so a caller may sample them at any time and in
 * any order; past their last step they hold the final pose.
 */
#include "Tinyquarter/IslandPanel/IslandPose.hpp"

#include "Tinyquarter/IslandPanel/IslandEasing.hpp"

#include <algorithm>

namespace glim::app {

using island::clamp01;
using island::smoothstep;

// These match the timelines' ends: the landing badge settles at 0.86 + 0.1 = 0.96 s, and the
// walking one at 1.67 s, just inside 1.7.
double previewDuration(IslandPreferences::Animation animation) {
    return animation == IslandPreferences::Animation::walking ? 1.7 : 0.96;
}

// The landing departure ends at 0.16 + 0.3 = 0.46 s; shortening this would cut the leap off before
// the character is out of sight.
double previewHold(IslandPreferences::Animation animation) {
    return animation == IslandPreferences::Animation::walking ? 1.5 : 0.46;
}

IslandPose IslandPose::rest() {
    return {.x = 14,
            .waving = false,
            .frame = Frame::idle,
            .height = 0,
            .compression = 0,
            .sparks = {},
            .badgeScale = 1};
}

IslandPose IslandPose::initial() {
    return {};
}

IslandPose IslandPose::landingArrival(double t) {
    IslandPose pose;
    if (t < 0) return pose;
    if (t < 0.28) {
        const double u = t / 0.28;
        // Falls with growing speed: halfway through, at 0.14 s, it is still at 0.75 of the height.
        pose.height = 1 - u * u;
        return pose;
    }
    pose.height = 0;
    if (t < 0.60) {
        pose.frame = Frame::kneeling;
        pose.compression = 0.1 * (1 - smoothstep(clamp01((t - 0.28) / 0.14)));
        pose.sparks = (t - 0.28) / 0.32;
        return pose;
    }
    // Between kneeling and standing, the default descending picture is held on the floor.
    if (t < 0.72) return pose;
    pose.frame = Frame::idle;
    pose.badgeScale =
        1.12 * smoothstep(clamp01((t - 0.72) / 0.14)) - 0.12 * smoothstep(clamp01((t - 0.86) / 0.1));
    return pose;
}

IslandPose IslandPose::landingDeparture(double t) {
    IslandPose pose;
    pose.height = 0;
    if (t < 0.16) {
        pose.frame = Frame::bending;
        pose.compression = 0.1 * smoothstep(clamp01(t / 0.16));
        pose.badgeScale = 1 - smoothstep(clamp01(t / 0.12));
        return pose;
    }
    pose.frame = Frame::launching;
    const double rise = std::min((t - 0.16) / 0.3, 1.0);
    pose.height = rise * rise;
    return pose;
}

IslandPose IslandPose::walkingArrival(double t) {
    IslandPose pose{.x = 14, .waving = false, .frame = Frame::idle, .height = 0};
    if (t < 0.3) {
        pose.x = 14 * t / 0.3 - 24;
    } else if (t < 0.8) {
        pose.x = -10;
    } else if (t < 1.4) {
        pose.frame = Frame::east;
        pose.x = 24 * (t - 0.8) / 0.6 - 10;
    } else {
        pose.badgeScale =
            1.12 * smoothstep(clamp01((t - 1.42) / 0.15)) - 0.12 * smoothstep(clamp01((t - 1.57) / 0.1));
    }
    return pose;
}

IslandPose IslandPose::walkingDeparture(double t) {
    IslandPose pose{.x = 14, .waving = false, .frame = Frame::idle, .height = 0};
    if (t < 0.65) {
        pose.frame = Frame::west;
        pose.x = 14 - 38 * t / 0.65;
    } else if (t < 0.85) {
        pose.x = 15 * (t - 0.65) / 0.2 - 24;
    } else if (t < 1.25) {
        pose.x = -9;
        pose.waving = true;
    } else {
        // Slides out at 60 a second from -9, so it reaches -24 after 0.25 s, at 1.5 s in all, and
        // stops there.
        pose.x = std::max(-9 - 60 * (t - 1.25), -24.0);
    }
    return pose;
}

}  // namespace glim::app
