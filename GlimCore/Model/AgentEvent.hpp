#pragma once

#include <optional>
#include <string>

#include "GlimCore/Model/AgentEventKind.hpp"
#include "GlimCore/Model/Delivery.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One observed fact about a session, as an adapter hands it to the agent store. In memory only.
struct AgentEvent {
    SessionID session{};
    AgentEventKind kind{};
    Date timestamp{};   // when the harness says it happened
    Date observedAt{};  // when the application saw it
    Delivery delivery = Delivery::live;
    std::optional<std::string> nativeKind{};  // the harness's own name, such as its hook event name
    std::optional<SessionHost> sessionHost{};
    // Came through the harness's hooks (the relay's spool or decision socket), which proves them
    // wired; not for what a transcript or a session listing shows.
    bool throughHooks = false;

    // The copy an adapter hands on: observedAt and delivery are the given ones; the event keeps
    // its own native kind and takes the given one only when it has none; a given host replaces
    // the event's. A replayed session start is never marked as observed.
    AgentEvent redelivered(std::optional<std::string> givenNativeKind, Delivery givenDelivery,
                           Date givenObservedAt, std::optional<SessionHost> givenHost) const;
    // The same for the events a hook's payload gave, named by its hook event; those among them that
    // keep a native kind of their own came from elsewhere and are not marked as through the hooks.
    AgentEvent relayed(std::optional<std::string> hookEventName, Delivery givenDelivery, Date givenObservedAt,
                       std::optional<SessionHost> givenHost) const;

    bool operator==(const AgentEvent&) const = default;
};

}  // namespace glim
