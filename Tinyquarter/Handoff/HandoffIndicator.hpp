#pragma once

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace glim::app {

// The away hand-offs the owner came back to, and how many are still being written.
struct HandoffIndicator {
    std::size_t count = 0;
    std::size_t writing = 0;

    // The records of the away period that closed last, the one the hand-off reader opens on; none
    // without any, or once that period was read (when the latest period read closed): as the store
    // keeps it across restarts, or as this run knows it (`readThrough`).
    static std::optional<HandoffIndicator> returned(const AwayHandoffSnapshot& snapshot,
                                                    std::optional<Date> readThrough);

    // "1 handoff", "3 handoffs · 1 writing".
    std::string summary() const;

    bool operator==(const HandoffIndicator&) const = default;
};

}  // namespace glim::app
