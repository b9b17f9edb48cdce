#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "GlimHookTransport/Decision/HookDecision.hpp"

namespace glim::hooks {

// The relay's end of the decision socket, and the replies of the standard hook protocol.
namespace DecisionClient {

struct Outcome {
    // A reply line arrived and decoded.
    struct Decided {
        HookDecision decision;
        bool operator==(const Decided&) const = default;
    };
    // The application never got the request: no socket, a path too long, nobody listening, a
    // listener of another user (told nothing), or a connect or write that failed or ran out of
    // time.
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    // The request was delivered but no usable reply came: the connection closed, the wait ran
    // out, or the line was too long or did not decode.
    struct Unanswered {
        bool operator==(const Unanswered&) const = default;
    };

    std::variant<Decided, Unreachable, Unanswered> value;

    bool operator==(const Outcome&) const = default;
};

// How long connecting and writing the request may take together, when a time-out is given.
inline constexpr std::chrono::milliseconds defaultDeliveryLimit{2000};

// Sends the payload (one JSON object; CR and LF bytes are dropped) and waits for one reply
// line. With a time-out (seconds; negative counts as 0) delivery is bounded by deliveryLimit
// and the wait for the reply, which starts after the write, by the time-out; a time-out too
// large to matter waits without limit. Without one, every step waits as long as the
// application keeps the connection open.
Outcome request(std::string_view payload, std::string_view socketPath, std::optional<double> timeout,
                std::chrono::milliseconds deliveryLimit = defaultDeliveryLimit);

// The decided decision, nullopt for both other outcomes.
std::optional<HookDecision> decision(std::string_view payload, std::string_view socketPath,
                                     std::optional<double> timeout);

// {"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":<wire>}} for allow and
// deny, compact with slashes unescaped and no line feed; nullopt for defer and prompt, or when
// the decision cannot be encoded.
std::optional<std::string> permissionReply(const HookDecision& decision);

// {"decision":"block","reason":<message>} for a deny with a non-empty message; nullopt otherwise.
std::optional<std::string> stopReply(const HookDecision& decision);

}  // namespace DecisionClient

}  // namespace glim::hooks
