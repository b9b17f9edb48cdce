#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Recovery/RecoveryFailureKind.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What a recovery provider reports about one session.
struct SessionRecoveryObservation {
    std::string sessionID{};    // the harness's own identifier of the session
    std::string incarnation{};  // the owning client; another value means another client
    std::string marker{};       // the turn or failure described; another value means a newer turn
    // "failed", "running" and "completed" mean something to the worker; any other text is neither.
    std::string state{};
    // Present only when automatic recovery may continue the failure.
    std::optional<RecoveryFailureKind> failureKind{};
    std::optional<Date> failedAt{};
    std::optional<Date> retryAt{};  // when the limit resets or a retry is allowed
    std::string detail{};           // the provider's one-line wording

    bool operator==(const SessionRecoveryObservation&) const = default;
};

nlohmann::ordered_json toJson(const SessionRecoveryObservation& observation);
void fromJson(const nlohmann::json& json, SessionRecoveryObservation& observation);

}  // namespace glim
