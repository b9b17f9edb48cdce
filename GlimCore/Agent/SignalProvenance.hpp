#pragma once

#include <optional>
#include <string>

#include "GlimCore/Model/Delivery.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// Where an agent's latest event came from.
struct SignalProvenance {
    std::optional<std::string> nativeKind{};  // the harness's own event name
    std::string normalisedKind{};             // the event kind's fixed name
    Date eventTime{};
    Date observedAt{};
    Delivery delivery = Delivery::live;

    bool operator==(const SignalProvenance&) const = default;
};

}  // namespace glim
