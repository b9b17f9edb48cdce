#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <string>
#include <vector>

namespace glim::app {

// A harness the user enabled and installed whose sessions run unseen, as the bars show it: its
// character, greyed, beside the agents.
struct UnwatchedHarness {
    std::string name;
    SpriteVariantID variant;
    HarnessID id{};
    bool operator==(const UnwatchedHarness&) const = default;
};

using UnwatchedHarnesses = std::vector<UnwatchedHarness>;

}  // namespace glim::app
