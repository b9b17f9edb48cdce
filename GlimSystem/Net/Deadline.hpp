#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace glim::sys {

// Waits forever where a timeout is asked for.
inline constexpr std::chrono::milliseconds waitForever = std::chrono::milliseconds::max();

// The instant a retrying wait gives up, so that retries after EINTR or a partial transfer do not
// restart the clock. Built from waitForever it never passes.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout) {
        if (timeout == waitForever) return;
        at_ = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    }

    bool hasPassed() const { return at_ && std::chrono::steady_clock::now() >= *at_; }

    // Rounded up, so a wait that ends early by less than a millisecond does not spin.
    std::chrono::milliseconds remaining() const {
        if (!at_) return waitForever;
        const auto left = *at_ - std::chrono::steady_clock::now();
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0));
    }

private:
    std::optional<std::chrono::steady_clock::time_point> at_;
};

}  // namespace glim::sys
