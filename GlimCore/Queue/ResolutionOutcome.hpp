#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Model/SessionLocation.hpp"

namespace glim {

// The result of every queue action; queue actions never throw, so every refusal and failure is
// one of these. The interface words the sentence shown for each.
struct ResolutionOutcome {
    // The request ended; resolvedElsewhere also for a question the harness no longer held.
    struct Resolved {
        PendingRequestID id;
        ApprovalResolution resolution;
        bool operator==(const Resolved&) const = default;
    };
    struct Answered {
        InputRequestID id;
        bool operator==(const Answered&) const = default;
    };
    struct Declined {
        InputRequestID id;
        bool operator==(const Declined&) const = default;
    };
    struct PassedThrough {
        PendingRequestID id;
        bool operator==(const PassedThrough&) const = default;
    };
    // An option or text was recorded; `remaining` questions of the request are unanswered.
    struct OptionRecorded {
        InputRequestID id;
        int remaining = 0;
        bool operator==(const OptionRecorded&) const = default;
    };
    // Approving was refused because the approval is, or could not be shown not to be, destructive.
    struct RefusedDestructive {
        PendingRequestID id;
        bool operator==(const RefusedDestructive&) const = default;
    };
    // An approve or deny was asked for a question.
    struct RefusedQuestion {
        InputRequestID id;
        bool operator==(const RefusedQuestion&) const = default;
    };
    struct NoSuchOption {
        PendingRequestID id;
        bool operator==(const NoSuchOption&) const = default;
    };
    // The request can only be answered in its harness: its display name, and where to go.
    struct ResolutionUnavailable {
        PendingRequestID id;
        std::string harness;
        std::optional<SessionLocation> whereToGo;
        bool operator==(const ResolutionUnavailable&) const = default;
    };
    // The text says why, as the user reads it.
    struct Failed {
        PendingRequestID id;
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    // Nothing was selected, or nothing needed doing.
    struct NothingSelected {
        bool operator==(const NothingSelected&) const = default;
    };

    std::variant<Resolved, Answered, Declined, PassedThrough, OptionRecorded, RefusedDestructive,
                 RefusedQuestion, NoSuchOption, ResolutionUnavailable, Failed, NothingSelected>
        value;

    bool operator==(const ResolutionOutcome&) const = default;
};

}  // namespace glim
