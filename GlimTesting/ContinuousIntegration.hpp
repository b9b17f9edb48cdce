#pragma once

#include <cstdlib>
#include <string_view>

namespace glim::testing {

// A CI run ("CI=true") runs every test: what a machine lacks fails the run instead of skipping.
inline bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace glim::testing
