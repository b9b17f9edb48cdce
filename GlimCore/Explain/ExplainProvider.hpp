#pragma once

#include <string>

#include "GlimCore/Model/Identifiers.hpp"

namespace glim {

// The harness and model that explain scripts.
struct ExplainProvider {
    HarnessID harness{};
    std::string name{};  // shown to the user
    std::string model{};

    bool operator==(const ExplainProvider&) const = default;
};

}  // namespace glim
