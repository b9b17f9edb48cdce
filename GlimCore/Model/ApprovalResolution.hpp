#pragma once

#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/OwnerStatus.hpp"

namespace glim {

// How a pending approval ended.
struct ApprovalResolution {
    // Handed back to the harness, which asks in its own prompt.
    struct PassedThrough {
        bool operator==(const PassedThrough&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    // The harness stopped waiting before an answer came.
    struct Relinquished {
        bool operator==(const Relinquished&) const = default;
    };
    struct Approved {
        bool operator==(const Approved&) const = default;
    };
    struct Denied {
        bool operator==(const Denied&) const = default;
    };
    // Answered outside this application, for example in the harness itself.
    struct ResolvedElsewhere {
        bool operator==(const ResolvedElsewhere&) const = default;
    };
    struct SessionEnded {
        bool operator==(const SessionEnded&) const = default;
    };
    // Refused at once because the owner is away or off.
    struct DeniedByStatus {
        OwnerStatus status = OwnerStatus::away;
        bool operator==(const DeniedByStatus&) const = default;
    };

    std::variant<PassedThrough, TimedOut, Relinquished, Approved, Denied, ResolvedElsewhere, SessionEnded,
                 DeniedByStatus>
        value;

    bool operator==(const ApprovalResolution&) const = default;
};

// {"case":{}}, or {"deniedByStatus":{"_0":status}}.
nlohmann::ordered_json toJson(const ApprovalResolution& resolution);
void fromJson(const nlohmann::json& json, ApprovalResolution& resolution);

}  // namespace glim
