#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/AgentCharacter.hpp"
#include "Tinyquarter/AgentIcon/IslandEvent.hpp"

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace glim::app {

// What the island shows: the oldest waiting request of an enabled kind, the first errored
// agent, or a turn an agent just started or completed.
struct IslandActivity {
    struct ID {
        struct Request {
            PendingRequestID request;
            auto operator<=>(const Request&) const = default;
        };
        struct Error {
            SessionID session;
            auto operator<=>(const Error&) const = default;
        };
        struct Turn {
            SessionID session;
            Date at;
            IslandEvent event = IslandEvent::completed;
            bool operator==(const Turn& other) const = default;
            std::weak_ordering operator<=>(const Turn& other) const {
                if (const auto order = session <=> other.session; order != 0) return order;
                if (at.secondsSinceReferenceDate != other.at.secondsSinceReferenceDate)
                    return at.secondsSinceReferenceDate < other.at.secondsSinceReferenceDate
                               ? std::weak_ordering::less
                               : std::weak_ordering::greater;
                return event <=> other.event;
            }
        };

        std::variant<Request, Error, Turn> value;

        bool isRequest() const { return std::holds_alternative<Request>(value); }
        bool operator==(const ID&) const = default;
        std::weak_ordering operator<=>(const ID& other) const;
    };

    static constexpr std::size_t characterLimit = 5;

    ID id;
    // For a request: the oldest request's session.
    SessionID session{};
    IslandEvent event = IslandEvent::approval;
    // Enabled pending requests, errored agents, or 1 for a turn.
    int count = 1;
    // At most five; the first is the main one.
    std::vector<AgentCharacter> characters{};
    // The oldest request's time; none for errors and turns.
    std::optional<Date> requestedAt{};
    // Every enabled pending request counted; empty for errors and turns.
    std::set<PendingRequestID> requestIDs{};
    // Distinct sessions among the requests; 1 for errors and turns.
    int agentCount = 1;

    // "3 requests waiting", "2 agents need attention", or the event's title for one.
    std::string title() const;

    bool operator==(const IslandActivity&) const = default;
};

}  // namespace glim::app
