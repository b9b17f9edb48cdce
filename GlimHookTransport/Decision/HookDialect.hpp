#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimHookTransport/Decision/HookDecision.hpp"

namespace glim::hooks {

// How the relay speaks to one harness: the payload it forwards and the replies it prints.
// Payloads are JSON objects as parsed, so members the relay does not know pass through. Event
// names are the harness's own. A reply of nullopt prints nothing, which leaves the harness to
// its own behaviour.
class HookDialect {
public:
    virtual ~HookDialect() = default;

    // The payload to forward; nullopt drops the event (nothing spooled or asked).
    virtual std::optional<nlohmann::ordered_json> normalizedPayload(
        const nlohmann::ordered_json& payload) const = 0;

    // No usable decision: the application gave none in time, the decision cannot be expressed,
    // a Stop hook got none, and the last resort after a run that printed nothing.
    virtual std::optional<std::string> noDecisionReply(std::optional<std::string_view> eventName) const = 0;
    // A permission request whose socket could not be reached.
    virtual std::optional<std::string> unreachableReply(std::optional<std::string_view> eventName) const = 0;

    // The application's decision on a permission request; nullopt when it cannot be expressed.
    virtual std::optional<std::string> permissionReply(const HookDecision& decision,
                                                       std::string_view eventName) const = 0;
    // The application's decision on a Stop hook; nullopt when there is nothing to say.
    virtual std::optional<std::string> stopReply(const HookDecision& decision,
                                                 std::string_view eventName) const = 0;

    // How long to wait for a permission decision, in seconds; nullopt waits without limit.
    virtual std::optional<double> decisionTimeout() const = 0;

    // What to spool for a permission request that got no live decision; nullopt spools nothing.
    virtual std::optional<nlohmann::ordered_json> unansweredPermissionPayload(
        const nlohmann::ordered_json& payload) const = 0;
};

}  // namespace glim::hooks
