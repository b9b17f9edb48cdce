#pragma once

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace glim::app {

// Returned away hand-offs of the open away episode, and how many are still being written.
struct HandoffIndicator {
    std::size_t count = 0;
    std::size_t writing = 0;

    // None while the open episode has no records.
    static std::optional<HandoffIndicator> from(const AwayHandoffSnapshot& snapshot);

    // "1 handoff", "3 handoffs · 1 writing".
    std::string summary() const;

    bool operator==(const HandoffIndicator&) const = default;
};

}  // namespace glim::app
