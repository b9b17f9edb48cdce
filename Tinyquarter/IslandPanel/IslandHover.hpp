#pragma once

#include <optional>

namespace glim::app {

// The island's expansion under the pointer: a debounced, damped spring.
struct IslandHover {
    static constexpr double enterDelay = 0.08;
    static constexpr double leaveDelay = 0.11;

    double expansion = 0;
    double velocity = 0;
    double target = 0;
    // When the pointer's wish first differed from the target.
    std::optional<double> changedAt{};
    std::optional<double> lastTick{};

    void step(bool hovering, bool immediate, double now);
    // A pending change, a velocity, or expansion short of its target.
    bool atRest() const { return !changedAt && velocity == 0 && expansion == target; }

    bool operator==(const IslandHover&) const = default;
};

}  // namespace glim::app
