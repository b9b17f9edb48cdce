#pragma once

#include <optional>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Usage/UsageSnapshot.hpp"

namespace glim {

// A registered harness as the store publishes it. usage stays absent until the adapter has
// published a reading, which is different from a reading without limits.
struct HarnessStatus {
    HarnessIdentity identity{};
    AdapterCapabilities capabilities{};
    std::optional<UsageSnapshot> usage{};

    bool operator==(const HarnessStatus&) const = default;
};

}  // namespace glim
