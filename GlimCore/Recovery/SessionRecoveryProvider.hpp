#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Recovery/SessionRecoveryObservation.hpp"

namespace glim {

// How the recovery worker reaches one harness. The worker calls one provider at a time and never
// two calls at once. Failures throw glim::Error; the worker uses only their description.
//
// The worker relies on this: a session whose owning client changes is reported with another
// incarnation; after a continuation the same incarnation comes with a new marker, "running" or
// "completed" while or after the new turn runs, "failed" when it failed; a failed turn carries a
// failure kind and failedAt, a quota failure retryAt once the reset time is known.
class SessionRecoveryProvider {
public:
    virtual ~SessionRecoveryProvider() = default;

    // Equal to the harness identifier: it prefixes the job keys and names the harness in the
    // status snapshots.
    virtual std::string recoveryID() const = 0;

    // The current reports of every session the provider can see, failed or not.
    virtual std::vector<SessionRecoveryObservation> observations(std::stop_token stop) = 0;

    // Hands the prompt to the session the observation names and returns once its owning client
    // accepted it; throws when acceptance cannot be confirmed. The message identifier is fresh for
    // every attempt, so a duplicate can be recognised. Refuses an observation that no longer
    // describes the session's current failure rather than prompting a newer turn.
    virtual void deliver(const SessionRecoveryObservation& observation, const std::string& messageID,
                         const std::string& prompt, std::stop_token stop) = 0;
};

}  // namespace glim
