#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"

namespace glim {

// The state of automatic recovery that the agent store publishes with every snapshot.
struct RecoverySnapshot {
    // The owner's automatic-recovery switch; absent when it could not be read.
    std::optional<bool> enabled{};
    // Harnesses whose sessions can be recovered automatically.
    std::set<HarnessID> supportedHarnesses{};
    // At most one job per session.
    std::map<SessionID, RecoveryJobSnapshot> jobs{};
    // Why the recovery state could not be read; then enabled is absent and jobs empty.
    std::optional<std::string> readError{};

    bool operator==(const RecoverySnapshot&) const = default;
};

}  // namespace glim
