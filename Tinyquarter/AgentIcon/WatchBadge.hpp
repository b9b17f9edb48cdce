#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <string>

namespace glim::app {

// The watcher's head shown on a watched session. The Watch views extend this record in place.
struct WatchBadge {
    std::string name;
    SpriteVariantID variant;
    bool isAtPost = false;

    bool operator==(const WatchBadge&) const = default;
    auto operator<=>(const WatchBadge&) const = default;
};

}  // namespace glim::app
