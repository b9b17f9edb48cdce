#pragma once

#include <variant>

namespace glim {

// Whether an agent's latest signal is recent enough to trust its state.
struct Liveness {
    struct Stale {
        double age = 0;  // seconds since the signal
        bool operator==(const Stale&) const = default;
    };
    struct Fresh {
        bool operator==(const Fresh&) const = default;
    };

    std::variant<Stale, Fresh> value;

    bool isFresh() const { return std::holds_alternative<Fresh>(value); }

    bool operator==(const Liveness&) const = default;
};

}  // namespace glim
