#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Model/SessionLocation.hpp"

namespace glim {

// How answering a request in the owner's name ended. Each case is the queue outcome of the same
// name, so the queue hands it on unchanged.
struct StatusAnswerOutcome {
    // The approval ended: denied by the status, or answered elsewhere before the denial arrived.
    struct Resolved {
        PendingRequestID id;
        ApprovalResolution resolution;
        bool operator==(const Resolved&) const = default;
    };
    struct Declined {
        InputRequestID id{};
        bool operator==(const Declined&) const = default;
    };
    // The request cannot be answered from the application; the owner is sent to the harness.
    struct ResolutionUnavailable {
        PendingRequestID id;
        std::string harness{};  // display name
        std::optional<SessionLocation> whereToGo{};
        bool operator==(const ResolutionUnavailable&) const = default;
    };
    struct Failed {
        PendingRequestID id;
        std::string reason{};
        bool operator==(const Failed&) const = default;
    };
    // The request is no longer pending; nothing was sent.
    struct NothingSelected {
        bool operator==(const NothingSelected&) const = default;
    };

    std::variant<Resolved, Declined, ResolutionUnavailable, Failed, NothingSelected> value;

    bool operator==(const StatusAnswerOutcome&) const = default;
};

}  // namespace glim
