#pragma once

#include "GlimHookTransport/Decision/HookDialect.hpp"

namespace glim::hooks {

// The dialect of every harness whose hooks already speak the standard shape: payloads pass
// unchanged, decisions are the standard permission and Stop replies, no deadline, and both
// fallbacks print nothing so that the harness carries on as if no relay were installed.
class SharedHookDialect final : public HookDialect {
public:
    std::optional<nlohmann::ordered_json> normalizedPayload(
        const nlohmann::ordered_json& payload) const override;
    std::optional<std::string> noDecisionReply(std::optional<std::string_view> eventName) const override;
    std::optional<std::string> unreachableReply(std::optional<std::string_view> eventName) const override;
    // Always names "PermissionRequest", whatever the event.
    std::optional<std::string> permissionReply(const HookDecision& decision,
                                               std::string_view eventName) const override;
    std::optional<std::string> stopReply(const HookDecision& decision,
                                         std::string_view eventName) const override;
    std::optional<double> decisionTimeout() const override;
    std::optional<nlohmann::ordered_json> unansweredPermissionPayload(
        const nlohmann::ordered_json& payload) const override;
};

}  // namespace glim::hooks
