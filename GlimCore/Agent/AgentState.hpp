#pragma once

#include <variant>

#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/ErrorReport.hpp"
#include "GlimCore/Model/PendingRequest.hpp"

namespace glim {

// What an agent is doing now.
struct AgentState {
    struct Working {
        Activity activity = Activity::thinking;
        bool operator==(const Working&) const = default;
    };
    struct Blocked {
        PendingRequest request;
        bool operator==(const Blocked&) const = default;
    };
    struct Errored {
        ErrorReport report{};
        bool operator==(const Errored&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Working, Blocked, Errored, Idle, Unknown> value;

    // Orders agents for attention: blocked 3, errored 2, working 1, idle and unknown 0.
    int priority() const;
    // Blocked and errored agents wait for the user.
    bool needsHuman() const;

    bool operator==(const AgentState&) const = default;
};

}  // namespace glim
