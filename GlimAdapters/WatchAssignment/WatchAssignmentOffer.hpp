#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"

namespace glim::adapters {

// What the running application would assign for a session and a watcher harness. The requester
// passes it back unchanged to commit it; the host refuses it when any field differs from what it
// would offer by then.
struct WatchAssignmentOffer {
    SessionID session{};
    WatchProvider provider{};
    std::string sourceName{};
    std::string watcherName{};
    bool coversHelpers = false;  // the watched harness reports its subagent trees
    std::int64_t sessionLimit = 0;
    std::int64_t dayLimit = 0;
    std::optional<std::string> modelOverride{};  // the letter model the owner chose for the watcher

    bool operator==(const WatchAssignmentOffer&) const = default;
};

nlohmann::ordered_json toJson(const WatchAssignmentOffer& offer);
void fromJson(const nlohmann::json& json, WatchAssignmentOffer& offer);

}  // namespace glim::adapters
