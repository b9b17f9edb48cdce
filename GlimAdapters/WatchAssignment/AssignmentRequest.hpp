#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimAdapters/WatchAssignment/WatchAssignmentOffer.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim::adapters {

// What a requester asks of the running application's Watch.
struct AssignmentRequest {
    // Work out the offer for a session and a watcher harness; answered with an offer.
    struct Prepare {
        SessionID session{};
        HarnessID watcher{};
        bool operator==(const Prepare&) const = default;
    };
    // Commit an earlier offer; allowPair also allows its pair of source and destination.
    struct Assign {
        WatchAssignmentOffer offer{};
        bool allowPair = false;
        bool operator==(const Assign&) const = default;
    };
    // Ask the session's watcher for its final letter now.
    struct StopWithLetter {
        SessionID session{};
        bool operator==(const StopWithLetter&) const = default;
    };
    // List the watched live sessions.
    struct Status {
        bool operator==(const Status&) const = default;
    };

    std::variant<Prepare, Assign, StopWithLetter, Status> command{Status{}};

    bool operator==(const AssignmentRequest&) const = default;
};

// A request with the moment, in seconds of monotonic uptime (the same in every process), after
// which the host refuses it.
struct TimedAssignmentRequest {
    AssignmentRequest command{};
    double expiresAtUptime = 0;

    bool operator==(const TimedAssignmentRequest&) const = default;
};

nlohmann::ordered_json toJson(const AssignmentRequest& request);
void fromJson(const nlohmann::json& json, AssignmentRequest& request);
nlohmann::ordered_json toJson(const TimedAssignmentRequest& request);
void fromJson(const nlohmann::json& json, TimedAssignmentRequest& request);

// The message text; throws glim::Error for a non-finite expiry.
std::string encodeRequest(const TimedAssignmentRequest& request);
// Throws the parser's error or DecodingError.
TimedAssignmentRequest decodeRequest(std::string_view text);

}  // namespace glim::adapters
