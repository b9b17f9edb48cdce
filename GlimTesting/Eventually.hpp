#pragma once

#include <chrono>
#include <thread>

namespace glim::testing {

// Whether `condition` holds within `bound`, looked at every 100 ms.
template <typename Condition>
bool eventually(const Condition& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace glim::testing
