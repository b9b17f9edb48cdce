#pragma once

#include <optional>

namespace glim::app {

// How far the island's shape has grown out of the top edge, in seconds of growth.
struct IslandReveal {
    static constexpr double full = 0.48;

    double elapsed = 0;
    std::optional<double> lastTick{};

    // Grows while revealed and shrinks while not by the time since the last step, within
    // [0, full]; immediate jumps to an end; a clock step backwards changes nothing.
    void advance(bool revealed, bool immediate, double now);

    bool operator==(const IslandReveal&) const = default;
};

}  // namespace glim::app
