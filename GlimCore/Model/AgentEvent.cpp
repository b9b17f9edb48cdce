#include "GlimCore/Model/AgentEvent.hpp"

#include <utility>

namespace glim {

AgentEvent AgentEvent::redelivered(std::optional<std::string> givenNativeKind, Delivery givenDelivery,
                                   Date givenObservedAt, std::optional<SessionHost> givenHost) const {
    AgentEvent copy = *this;
    if (givenDelivery == Delivery::replayed) {
        if (auto* started = std::get_if<AgentEventKind::SessionStarted>(&copy.kind.value)) {
            started->info.startObserved = false;
        }
    }
    copy.observedAt = givenObservedAt;
    copy.delivery = givenDelivery;
    if (!copy.nativeKind) copy.nativeKind = std::move(givenNativeKind);
    if (givenHost) copy.sessionHost = std::move(givenHost);
    return copy;
}

AgentEvent AgentEvent::relayed(std::optional<std::string> hookEventName, Delivery givenDelivery,
                               Date givenObservedAt, std::optional<SessionHost> givenHost) const {
    AgentEvent copy =
        redelivered(std::move(hookEventName), givenDelivery, givenObservedAt, std::move(givenHost));
    // One that keeps a name of its own came from elsewhere (a transcript step held until the hook
    // placed its session) and proves nothing of the hooks.
    copy.throughHooks = !nativeKind.has_value();
    return copy;
}

}  // namespace glim
