/*
 * Reads facts from a hook's native JSON object and puts a size on events. terminationReason()
 * feeds turnOutcome(), which sorts the known reasons into completed, aborted and failed, and
 * completedNormally() reduces that to yes or no. nativeText() and heldCost() stand apart, one
 * giving a bounded text copy of the object and the other an approximate byte cost. No state is
 * shared between calls.
 */
#include "GlimAdapterAntigravity/Hooks/AntigravityHookFacts.hpp"

#include <type_traits>

#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::agy::AntigravityHookFacts {

namespace {

constexpr std::size_t nativeTextBytes = 2048;
// Charged for every event, so that one without text still has a cost.
constexpr std::size_t heldBaseCost = 256;

std::size_t bytesOf(const std::optional<std::string>& text) {
    return text ? text->size() : 0;
}

// Counts only text of variable length; an absent field adds nothing.
std::size_t callCost(const ToolCall& call) {
    std::size_t cost =
        call.rawName.size() + bytesOf(call.operation) + bytesOf(call.summary) + bytesOf(call.shellCommand);
    for (const std::string& path : call.filePaths) cost += path.size();
    return cost;
}

}  // namespace

std::optional<std::string> terminationReason(const std::optional<hooks::JSONObject>& native) {
    if (!native) return std::nullopt;
    const auto found = native->find("terminationReason");
    if (found == native->end() || !found->second.json.is_string()) return std::nullopt;
    return found->second.json.get<std::string>();
}

std::optional<TurnOutcome> turnOutcome(const std::optional<hooks::JSONObject>& native) {
    if (!native || native->empty()) return std::nullopt;
    const std::optional<std::string> reason = terminationReason(native);
    if (!reason) return std::nullopt;
    if (*reason == "NO_TOOL_CALL" || *reason == "TERMINAL_STEP_TYPE" || *reason == "INJECTED_RESPONSE")
        return TurnOutcome{TurnOutcome::Completed{}};
    if (*reason == "USER_CANCELED") return TurnOutcome{TurnOutcome::Aborted{}};
    if (*reason == "ERROR" || *reason == "MAX_INVOCATIONS" || *reason == "MAX_FORCED_INVOCATIONS" ||
        *reason == "MAX_TOKEN_BUDGET_EXCEEDED")
        return TurnOutcome{TurnOutcome::Failed{"Antigravity stopped the turn: " + *reason}};
    // An unlisted reason is neither success nor failure: there is no outcome, and
    // completedNormally() answers false.
    return std::nullopt;
}

bool completedNormally(const std::optional<hooks::JSONObject>& native) {
    const std::optional<TurnOutcome> outcome = turnOutcome(native);
    return outcome && std::holds_alternative<TurnOutcome::Completed>(outcome->value);
}

std::optional<std::string> nativeText(const std::optional<hooks::JSONObject>& native) {
    if (!native) return std::nullopt;
    try {
        const std::string encoded = json::writeJson(hooks::toJson(*native));
        // The cut counts bytes and can fall inside a multi-byte character, which is why the
        // decoding has to be lossy. A cut text is usually no longer complete JSON.
        return sys::decodeUtf8Lossy(std::string_view(encoded).substr(0, nativeTextBytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Adds the base to the text of the event's kind: a started call with the raw name run_command and
// a 20-byte shell command, nothing else set, costs 256 + 11 + 20 = 287.
std::size_t heldCost(const AgentEvent& event) {
    return heldBaseCost +
           std::visit(
               [](const auto& kind) -> std::size_t {
                   using Kind = std::decay_t<decltype(kind)>;
                   if constexpr (std::is_same_v<Kind, AgentEventKind::Output>) {
                       return kind.entry.text.size();
                   } else if constexpr (std::is_same_v<Kind, AgentEventKind::Telemetry>) {
                       return bytesOf(kind.telemetry.model);
                   } else if constexpr (std::is_same_v<Kind, AgentEventKind::ToolCallStarted> ||
                                        std::is_same_v<Kind, AgentEventKind::ToolCallFinished>) {
                       return callCost(kind.call);
                   } else if constexpr (std::is_same_v<Kind, AgentEventKind::Unknown>) {
                       return kind.event.reason.size() + bytesOf(kind.event.raw);
                   } else {
                       // Kinds without a branch above cost just the base; a new kind that carries
                       // text needs its own branch, or that text goes uncounted.
                       return 0;
                   }
               },
               event.kind.value);
}

}  // namespace glim::agy::AntigravityHookFacts
