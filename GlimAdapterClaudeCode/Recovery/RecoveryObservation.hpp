#pragma once

#include "GlimAdapterClaudeCode/Recovery/RecoverySession.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glim::claude {

// What one reading of a live session and its transcripts tells the recovery.
struct RecoveryObservation {
    RecoverySession session{};
    std::string transcript{};
    // Changes whenever the conversation moves on.
    std::string marker{};
    // The failure that stopped the session; absent when none did.
    std::optional<std::string> failureMarker{};
    // "quota", "overloaded" or "server_error"; absent exactly when failureMarker is.
    std::optional<std::string> failureKind{};
    // "5h" and/or "Week".
    std::set<std::string> limits{};
    // The latest reset the error texts state, per limit label.
    std::map<std::string, Date> statedResets{};
    std::optional<Date> failureAt{};
    std::optional<std::string> permissionMode{};
    // Sub-agents stopped on a limit, ascending.
    std::vector<std::string> failedChildren{};
    bool lastAssistantIsError = false;

    bool operator==(const RecoveryObservation&) const = default;
};

}  // namespace glim::claude
