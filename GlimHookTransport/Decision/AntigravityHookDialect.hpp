#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "GlimHookTransport/Decision/HookDialect.hpp"

namespace glim::hooks {

// Antigravity's hook shape: its payload ("hookEventName", "conversationId", "toolCall", …) becomes
// the standard payload with the original under "glim_native", and decisions go back as its
// {"decision":…} words. Its tool gate ("PreToolUse") is the relay's blocking permission request;
// its own "PermissionRequest" is only spooled, as "Antigravity.PermissionRequest". Relay code: it
// loads no ICU, so its cut at a character boundary uses the ICU-free cluster boundaries.
class AntigravityHookDialect final : public HookDialect {
public:
    // The longest reply the plugin's shim passes on; longer output is replaced by its fallback.
    static constexpr std::size_t longestReply = 6144;
    static constexpr std::string_view defaultDenyReason = "Denied in Glimagents.";

    explicit AntigravityHookDialect(std::optional<double> timeout) : timeout_(timeout) {}

    std::optional<nlohmann::ordered_json> normalizedPayload(
        const nlohmann::ordered_json& payload) const override;
    std::optional<std::string> noDecisionReply(std::optional<std::string_view> eventName) const override;
    std::optional<std::string> unreachableReply(std::optional<std::string_view> eventName) const override;
    std::optional<std::string> permissionReply(const HookDecision& decision,
                                               std::string_view eventName) const override;
    std::optional<std::string> stopReply(const HookDecision& decision,
                                         std::string_view eventName) const override;
    std::optional<double> decisionTimeout() const override;
    std::optional<nlohmann::ordered_json> unansweredPermissionPayload(
        const nlohmann::ordered_json& payload) const override;

    // "PreToolUse" → "PermissionRequest", "PermissionRequest" → "Antigravity.PermissionRequest",
    // every other name unchanged.
    static std::string relayEventName(std::string_view nativeName);

    // Whether a denial with this message would be sent whole: a cut reason must be refused, not sent.
    static bool reasonFits(const std::optional<std::string>& message);

    // {"decision":"<word>","reason":"<escaped reason>"} within longestReply bytes.
    static std::string reasonReply(std::string_view word, std::string_view reason);

    // The text as JSON string content in plain ASCII (\t \n \r \\ \", other controls and every
    // non-ASCII scalar as \uXXXX UTF-16 units), stopping before the first grapheme cluster that
    // would pass byteLimit; a cluster is never split.
    static std::string escapedJSONText(std::string_view text, std::size_t byteLimit);

    bool operator==(const AntigravityHookDialect&) const = default;

private:
    std::optional<double> timeout_;
};

}  // namespace glim::hooks
