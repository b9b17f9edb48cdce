#pragma once

#include <string>

#include "GlimSystem/Time/Date.hpp"

namespace glim {

// How long a request has waited, as the floating bar shows it.
struct ApprovalWaitAge {
    static constexpr double escalationSeconds = 300;

    std::string label{};  // "45s" below a minute, else whole minutes such as "7m"
    bool isEscalated = false;

    // A request dated after `now`, or a wait that is not a number, has waited 0 seconds.
    static ApprovalWaitAge since(Date requestedAt, Date now);

    bool operator==(const ApprovalWaitAge&) const = default;
};

}  // namespace glim
