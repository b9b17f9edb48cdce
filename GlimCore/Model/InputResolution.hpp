#pragma once

#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/OwnerStatus.hpp"

namespace glim {

// How a pending input request ended.
struct InputResolution {
    // Handed back to the harness, which asks in its own way.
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
    // The answer was delivered; it is not kept here.
    struct Answered {
        bool operator==(const Answered&) const = default;
    };
    // Answered outside this application, for example in the harness itself.
    struct ResolvedElsewhere {
        bool operator==(const ResolvedElsewhere&) const = default;
    };
    struct SessionEnded {
        bool operator==(const SessionEnded&) const = default;
    };
    // Refused by the owner in the harness itself.
    struct Declined {
        bool operator==(const Declined&) const = default;
    };
    // Declined at once because the owner is away or off.
    struct DeclinedByStatus {
        OwnerStatus status = OwnerStatus::away;
        bool operator==(const DeclinedByStatus&) const = default;
    };

    std::variant<PassedThrough, TimedOut, Relinquished, Answered, ResolvedElsewhere, SessionEnded, Declined,
                 DeclinedByStatus>
        value;

    bool operator==(const InputResolution&) const = default;
};

// {"case":{}}, or {"declinedByStatus":{"_0":status}}.
nlohmann::ordered_json toJson(const InputResolution& resolution);
void fromJson(const nlohmann::json& json, InputResolution& resolution);

}  // namespace glim
