#pragma once

#include <string>

#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::hooks {

// One blocking request taken off the decision socket, waiting for its answer.
struct HookRequest {
    // Upper-case text of a fresh random UUID; what the owner answers with.
    std::string correlationID{};
    HookPayload payload{};
    // When the request was parked.
    Date receivedAt{};

    bool operator==(const HookRequest&) const = default;
};

}  // namespace glim::hooks
