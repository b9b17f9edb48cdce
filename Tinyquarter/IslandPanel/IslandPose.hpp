#pragma once

#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include <optional>

namespace glim::app {

// One frame of the island character's choreography, as a pure function of time.
struct IslandPose {
    // 0 to 4 double as the index into the character's landing clip.
    enum class Frame { descending, kneeling, bending, launching, idle, east, west };

    // 14 is the resting place; −24 is fully outside on the left.
    double x = 14;
    bool waving = false;
    Frame frame = Frame::descending;
    // Above the floor, as a fraction of the free height.
    double height = 1;
    // Vertical squash: the sprite is drawn 1 − compression of its height.
    double compression = 0;
    // Progress of the landing dust burst.
    std::optional<double> sparks{};
    // 0 hidden, 1 full; overshoots to 1.12.
    double badgeScale = 0;

    // Reduced motion: standing at rest with the badge out.
    static IslandPose rest();
    // A new view's: high above, badge hidden.
    static IslandPose initial();

    static IslandPose landingArrival(double t);
    static IslandPose landingDeparture(double t);
    static IslandPose walkingArrival(double t);
    static IslandPose walkingDeparture(double t);

    bool operator==(const IslandPose&) const = default;
};

// Seconds the arrival and the departure of an animation last.
double previewDuration(IslandPreferences::Animation animation);
double previewHold(IslandPreferences::Animation animation);

}  // namespace glim::app
