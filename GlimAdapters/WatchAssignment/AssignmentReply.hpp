#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "GlimAdapters/WatchAssignment/WatchAssignmentOffer.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim::adapters {

// The running application's answer to one AssignmentRequest.
struct AssignmentReply {
    struct Offer {
        WatchAssignmentOffer offer{};
        bool operator==(const Offer&) const = default;
    };
    // The watched sessions that are live root sessions in the application.
    struct LiveAssignments {
        std::set<SessionID> sessions{};
        bool operator==(const LiveAssignments&) const = default;
    };
    struct Finished {
        bool operator==(const Finished&) const = default;
    };
    // A complete sentence for the user.
    struct Failure {
        std::string text{};
        bool operator==(const Failure&) const = default;
    };

    std::variant<Offer, LiveAssignments, Finished, Failure> reply{Finished{}};

    bool operator==(const AssignmentReply&) const = default;
};

nlohmann::ordered_json toJson(const AssignmentReply& reply);
void fromJson(const nlohmann::json& json, AssignmentReply& reply);

std::string encodeReply(const AssignmentReply& reply);
// Throws the parser's error or DecodingError.
AssignmentReply decodeReply(std::string_view text);

}  // namespace glim::adapters
