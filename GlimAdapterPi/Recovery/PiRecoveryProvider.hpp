#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Recovery/SessionRecoveryProvider.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::pi {

// Why a continuation was not handed to pi; the text is what the recovery worker shows.
class PiRecoveryError : public Error {
public:
    using Error::Error;
    static PiRecoveryError duplicateMessage(const std::string& id) {
        return PiRecoveryError("Pi recovery message " + id + " already exists");
    }
    static PiRecoveryError rejected(const std::string& text) {
        return PiRecoveryError("Pi rejected the continuation: " + text);
    }
    static PiRecoveryError invalidRequest() { return PiRecoveryError("Invalid Pi recovery request"); }
    static PiRecoveryError staleObservation() {
        return PiRecoveryError("Pi failure marker is no longer current or recovery is blocked");
    }
    static PiRecoveryError sessionChanged() { return PiRecoveryError("Pi session incarnation changed"); }
    static PiRecoveryError invalidAcknowledgement() {
        return PiRecoveryError("Pi returned an invalid recovery acknowledgement");
    }
    static PiRecoveryError acknowledgementTimedOut() {
        return PiRecoveryError("Pi did not acknowledge the continuation before timeout");
    }
};

// The recovery worker's way into pi: the extension's session reports in "recovery/pi" beside the
// pi socket are the observations, and a continuation is a command file there that the extension
// answers with a receipt. Holds nothing between calls; the folder is shared with pi processes.
class PiRecoveryProvider final : public SessionRecoveryProvider {
public:
    static constexpr std::chrono::seconds acknowledgementTimeout{5};
    static constexpr std::chrono::milliseconds pollInterval{50};
    // Receipts are never removed by the extension; older ones than this are of no use to anyone.
    static constexpr std::chrono::hours receiptLifetime{1};

    explicit PiRecoveryProvider(const Configuration& configuration,
                                std::shared_ptr<const Clock> clock = Clock::system());
    PiRecoveryProvider(std::string directory, std::shared_ptr<const Clock> clock);

    const std::string& directory() const { return directory_; }

    std::string recoveryID() const override { return "pi"; }
    // Every live report, sorted by session and incarnation. Also removes the reports of processes
    // that are gone (each extension load adds one) and receipts older than receiptLifetime, so the
    // folder stays small enough for interrupts.
    std::vector<SessionRecoveryObservation> observations(std::stop_token stop) override;
    void deliver(const SessionRecoveryObservation& observation, const std::string& messageID,
                 const std::string& prompt, std::stop_token stop) override;

private:
    std::string directory_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace glim::pi
