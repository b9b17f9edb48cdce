#pragma once

#include <string>
#include <variant>

#include "GlimHookTransport/Decision/HookRequest.hpp"

namespace glim::hooks {

// What the decision server tells its owner.
struct ChannelEvent {
    struct Arrived {
        HookRequest request{};
        bool operator==(const Arrived&) const = default;
    };
    // The connection of this id is gone and can no longer be answered.
    struct Abandoned {
        std::string correlationID{};
        bool operator==(const Abandoned&) const = default;
    };

    std::variant<Arrived, Abandoned> value;

    bool operator==(const ChannelEvent&) const = default;
};

}  // namespace glim::hooks
