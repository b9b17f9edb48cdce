#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Recovery/RecoveryFailureKind.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One session's automatic recovery as the interface shows it.
struct RecoveryJobSnapshot {
    enum class Phase {
        waiting,
        sending,
        sent,
        confirmed,
        uncertain,
        failed,
        exhausted,
        cancelled,
        expired,
        needsReset,
        unknown,  // also stands for a phase text this version does not know
    };

    SessionID session{};
    Phase phase = Phase::unknown;
    std::optional<RecoveryFailureKind> kind{};
    // Absent while waiting for a reported reset.
    std::optional<Date> dueAt{};
    // The exact reset time is unknown and dueAt is the latest it can be.
    bool dueIsUpperBound = false;
    // What the schedule counts from.
    std::optional<Date> scheduledAt{};
    // The job proceeds only while the owner's automatic-recovery switch is on.
    bool requiresEnabled = false;
    std::int64_t attempt = 1;                   // within the series, from 1
    std::string detail{};                       // one line
    std::vector<std::string> failedChildren{};  // sub-agents whose own turns failed too

    bool operator==(const RecoveryJobSnapshot&) const = default;
};

inline constexpr std::array<RecoveryJobSnapshot::Phase, 11> allRecoveryJobPhases = {
    RecoveryJobSnapshot::Phase::waiting,   RecoveryJobSnapshot::Phase::sending,
    RecoveryJobSnapshot::Phase::sent,      RecoveryJobSnapshot::Phase::confirmed,
    RecoveryJobSnapshot::Phase::uncertain, RecoveryJobSnapshot::Phase::failed,
    RecoveryJobSnapshot::Phase::exhausted, RecoveryJobSnapshot::Phase::cancelled,
    RecoveryJobSnapshot::Phase::expired,   RecoveryJobSnapshot::Phase::needsReset,
    RecoveryJobSnapshot::Phase::unknown};

// "waiting", …, "needs-reset", "unknown".
std::string_view toString(RecoveryJobSnapshot::Phase phase);
std::optional<RecoveryJobSnapshot::Phase> parseRecoveryJobPhase(std::string_view rawValue);

}  // namespace glim
