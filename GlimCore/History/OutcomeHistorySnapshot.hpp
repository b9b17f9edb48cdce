#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/History/CompletedRequest.hpp"
#include "GlimCore/History/RequestRecord.hpp"

namespace glim {

// The answered history as the agent store publishes it with every snapshot.
struct OutcomeHistorySnapshot {
    // Finished requests, in the store's order.
    std::vector<CompletedRequest> records{};
    // Requests still waiting.
    std::vector<RequestRecord> pending{};
    // Why the history could not be read or saved; the store goes on working regardless.
    std::optional<std::string> persistenceError{};

    bool operator==(const OutcomeHistorySnapshot&) const = default;
};

}  // namespace glim
