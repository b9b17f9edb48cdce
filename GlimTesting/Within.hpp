#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace glim::testing {

// Polls `done` until it holds or `limit` of real time passes: for outcomes of real processes and
// sockets, with a limit only a broken program reaches.
inline bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace glim::testing
