#include "GlimHookTransport/Decision/SharedHookDialect.hpp"

#include "GlimHookTransport/Decision/DecisionClient.hpp"

namespace glim::hooks {

std::optional<nlohmann::ordered_json> SharedHookDialect::normalizedPayload(
    const nlohmann::ordered_json& payload) const {
    return payload;
}

std::optional<std::string> SharedHookDialect::noDecisionReply(std::optional<std::string_view>) const {
    return std::nullopt;
}

std::optional<std::string> SharedHookDialect::unreachableReply(std::optional<std::string_view>) const {
    return std::nullopt;
}

std::optional<std::string> SharedHookDialect::permissionReply(const HookDecision& decision,
                                                              std::string_view) const {
    return DecisionClient::permissionReply(decision);
}

std::optional<std::string> SharedHookDialect::stopReply(const HookDecision& decision,
                                                        std::string_view) const {
    return DecisionClient::stopReply(decision);
}

std::optional<double> SharedHookDialect::decisionTimeout() const {
    return std::nullopt;
}

std::optional<nlohmann::ordered_json> SharedHookDialect::unansweredPermissionPayload(
    const nlohmann::ordered_json& payload) const {
    return payload;
}

}  // namespace glim::hooks
