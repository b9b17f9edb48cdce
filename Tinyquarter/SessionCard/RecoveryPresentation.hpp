#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What a stopped session shows about its automatic recovery, for one moment: the line, its
// details, and the countdown and progress of a retry that is waiting.
struct RecoveryPresentation {
    std::string text;
    std::string toolTip;
    std::optional<std::string> countdown{};  // as it appears inside `text`, while counting down
    bool isWaiting = false;
    bool isSending = false;  // this session's own retry is being or was just sent
    double progress = 0;     // share of the wait that has passed

    // None when nothing about recovery is shown for the agent (working, blocked, unknown, idle
    // without a retry in flight, idle sub-agents, or recovery state not known).
    static std::optional<RecoveryPresentation> forAgent(const Agent& agent, const Snapshot& snapshot,
                                                        Date now);
    static RecoveryPresentation forJob(const RecoveryJobSnapshot& job, bool enabled, OwnerStatus status,
                                       Date now, bool viaParent);

    bool operator==(const RecoveryPresentation&) const = default;
};

}  // namespace glim::app
