/*
 * Rewrites native hook payloads into the relay's field names and turns decisions back into short
 * JSON replies. Replies without a reason are fixed strings; those with one pass through
 * reasonReply, which escapes the text and cuts it to the space left under longestReply. Unusable
 * payloads yield no value, while unclear decisions fall back to asking, not approving. The timeout
 * is the only state, so the calls depend on no order among themselves.
 */
#include "GlimHookTransport/Decision/AntigravityHookDialect.hpp"

#include <limits>
#include <type_traits>

#include "GlimSystem/Text/GraphemeBoundary.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::hooks {

namespace {

constexpr std::string_view ask = R"({"decision":"ask"})";
constexpr std::string_view forceAsk = R"({"decision":"force_ask"})";
constexpr std::string_view autoApprove = R"({"decision":"auto_approve"})";
constexpr std::string_view nothingToSay = "{}";
constexpr std::string_view reasonPrefixStart = R"({"decision":")";
constexpr std::string_view reasonPrefixEnd = R"(","reason":")";
constexpr std::string_view reasonEnd = R"("})";

// Accepts the native gate name and the relay's name for it. "Antigravity.PermissionRequest" is not
// a gate, nor is a missing name, which compares unequal to both.
bool isGate(std::optional<std::string_view> eventName) {
    return eventName == "PreToolUse" || eventName == "PermissionRequest";
}

// The White_Space property, which is stable; the relay must not ask ICU for it.
bool isWhiteSpace(char32_t scalar) {
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 ||
           scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 ||
           scalar == 0x2029 || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

// Empty text counts as blank, because the callback never runs; denialReason relies on this.
bool isBlank(std::string_view text) {
    bool blank = true;
    sys::forEachScalar(text, [&blank](char32_t scalar) { blank = blank && isWhiteSpace(scalar); });
    return blank;
}

// The view points into the message or at the static default, so the message must outlive it.
std::string_view denialReason(const std::optional<std::string>& message) {
    if (!message || isBlank(*message)) return AntigravityHookDialect::defaultDenyReason;
    return *message;
}

void appendUnit(std::string& out, std::uint32_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t scalar) {
    switch (scalar) {
        case U'\t':
            out += "\\t";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'"':
            out += "\\\"";
            return;
        default:
            break;
    }
    if (scalar >= 32 && scalar <= 126) {
        out += static_cast<char>(scalar);
    } else if (scalar > 0xFFFF) {
        const std::uint32_t value = static_cast<std::uint32_t>(scalar) - 0x10000;
        appendUnit(out, 0xD800 + (value >> 10));
        appendUnit(out, 0xDC00 + (value & 0x3FF));
    } else {
        appendUnit(out, static_cast<std::uint32_t>(scalar));
    }
}

std::string denyWith(std::string_view word, const HookDecision::Deny& deny) {
    return AntigravityHookDialect::reasonReply(word, denialReason(deny.message));
}

// The last argument is a type test such as is_string. A missing key or a value of the wrong type
// leaves the target out instead of writing null.
template <class Member>
void copyIf(const nlohmann::ordered_json& from, const char* source, nlohmann::ordered_json& to,
            const char* target, Member isType) {
    auto found = from.find(source);
    if (found != from.end() && ((*found).*isType)()) to[target] = *found;
}

}  // namespace

// The two renames depend on each other: without the second, the native "PermissionRequest" would
// be taken for the blocking gate.
std::string AntigravityHookDialect::relayEventName(std::string_view nativeName) {
    if (nativeName == "PreToolUse") return "PermissionRequest";
    if (nativeName == "PermissionRequest") return "Antigravity.PermissionRequest";
    return std::string(nativeName);
}

std::optional<nlohmann::ordered_json> AntigravityHookDialect::normalizedPayload(
    const nlohmann::ordered_json& payload) const {
    if (!payload.is_object() || payload.empty()) return std::nullopt;
    // Missing, non-string and empty values all come back as nullopt, so a payload without a usable
    // event name or conversation is rejected whole.
    const auto text = [&payload](const char* key) -> std::optional<std::string> {
        auto found = payload.find(key);
        if (found == payload.end() || !found->is_string()) return std::nullopt;
        std::string value = found->get<std::string>();
        if (value.empty()) return std::nullopt;
        return value;
    };
    const std::optional<std::string> event = text("hookEventName");
    const std::optional<std::string> conversation = text("conversationId");
    if (!event || !conversation) return std::nullopt;

    nlohmann::ordered_json normalized = nlohmann::ordered_json::object();
    normalized["hook_event_name"] = relayEventName(*event);
    normalized["session_id"] = *conversation;
    normalized["glim_native"] = payload;
    if (auto cwd = payload.find("cwd"); cwd != payload.end() && cwd->is_string()) {
        const auto& directory = cwd->get_ref<const std::string&>();
        // Only an absolute path is passed on; any other stays visible in "glim_native" alone.
        if (!directory.empty() && directory.front() == '/') normalized["cwd"] = directory;
    }
    copyIf(payload, "modelName", normalized, "model", &nlohmann::ordered_json::is_string);
    copyIf(payload, "continuationActive", normalized, "stop_hook_active",
           &nlohmann::ordered_json::is_boolean);
    // A malformed call loses its tool fields but does not reject the payload. Each field is
    // checked separately, so string "args" drop "tool_input" and keep "tool_name".
    if (auto call = payload.find("toolCall"); call != payload.end() && call->is_object()) {
        copyIf(*call, "name", normalized, "tool_name", &nlohmann::ordered_json::is_string);
        copyIf(*call, "args", normalized, "tool_input", &nlohmann::ordered_json::is_object);
        copyIf(*call, "id", normalized, "tool_use_id", &nlohmann::ordered_json::is_string);
    }
    return normalized;
}

std::optional<std::string> AntigravityHookDialect::noDecisionReply(
    std::optional<std::string_view> eventName) const {
    return std::string(isGate(eventName) ? ask : nothingToSay);
}

std::optional<std::string> AntigravityHookDialect::unreachableReply(
    std::optional<std::string_view> eventName) const {
    return std::string(isGate(eventName) ? forceAsk : nothingToSay);
}

std::optional<std::string> AntigravityHookDialect::permissionReply(const HookDecision& decision,
                                                                   std::string_view) const {
    return std::visit(
        [](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, HookDecision::Allow>) {
                // The reply has no field for changed input, so such an Allow becomes "ask";
                // approving would silently drop the change.
                return std::string(value.updatedInput ? ask : autoApprove);
            } else if constexpr (std::is_same_v<Case, HookDecision::Deny>) {
                return denyWith("deny", value);
            } else if constexpr (std::is_same_v<Case, HookDecision::Defer>) {
                return std::string(ask);
            } else {
                // Any other case, including one added to the variant later, lands here and so is
                // never approved by default.
                return std::string(forceAsk);
            }
        },
        decision.value);
}

// Denying a stop means the agent should carry on, so the word is "continue" and the message tells
// it why. Every other decision leaves the stop alone.
std::optional<std::string> AntigravityHookDialect::stopReply(const HookDecision& decision,
                                                             std::string_view) const {
    if (const auto* deny = std::get_if<HookDecision::Deny>(&decision.value))
        return denyWith("continue", *deny);
    return std::string(nothingToSay);
}

std::optional<double> AntigravityHookDialect::decisionTimeout() const {
    return timeout_;
}

std::optional<nlohmann::ordered_json> AntigravityHookDialect::unansweredPermissionPayload(
    const nlohmann::ordered_json& payload) const {
    nlohmann::ordered_json reduced = nlohmann::ordered_json::object();
    if (!payload.is_object()) return reduced;
    // A list of what to keep: tool input and the call id are left out, as is any field added later
    // unless it is named here. A payload that is no object gives an empty object, not nullopt.
    for (const char* key : {"hook_event_name", "session_id", "cwd", "model", "tool_name", "glim_host"}) {
        if (auto found = payload.find(key); found != payload.end()) reduced[key] = *found;
    }
    if (auto native = payload.find("glim_native"); native != payload.end() && native->is_object()) {
        nlohmann::ordered_json kept = nlohmann::ordered_json::object();
        // "toolCall" is not kept, since its "args" would bring back the input removed above.
        for (const char* key : {"hookEventName", "conversationId", "cwd", "modelName"}) {
            if (auto found = native->find(key); found != native->end()) kept[key] = *found;
        }
        reduced["glim_native"] = std::move(kept);
    }
    return reduced;
}

bool AntigravityHookDialect::reasonFits(const std::optional<std::string>& message) {
    // The frame takes 13 + 4 + 12 + 2 = 31 bytes, leaving 6113 of 6144 for the reason. Length is
    // measured after escaping, where "é" costs six bytes and an emoji beyond U+FFFF twelve.
    const std::size_t room = longestReply - reasonPrefixStart.size() - std::string_view("deny").size() -
                             reasonPrefixEnd.size() - reasonEnd.size();
    return escapedJSONText(denialReason(message), std::numeric_limits<std::size_t>::max()).size() <= room;
}

std::string AntigravityHookDialect::reasonReply(std::string_view word, std::string_view reason) {
    std::string reply(reasonPrefixStart);
    // The word is added unescaped, so it must be plain text without quotes or backslashes.
    reply += word;
    reply += reasonPrefixEnd;
    // Counts the closing part before it is written, so a cut reason still ends in valid JSON. If
    // the frame alone fills the limit, the budget is 0, as the unsigned subtraction would wrap.
    const std::size_t used = reply.size() + reasonEnd.size();
    reply += escapedJSONText(reason, used < longestReply ? longestReply - used : 0);
    reply += reasonEnd;
    return reply;
}

std::string AntigravityHookDialect::escapedJSONText(std::string_view text, std::size_t byteLimit) {
    std::string out;
    std::string cluster;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t end = sys::nextGraphemeBoundary(text, offset);
        cluster.clear();
        sys::forEachScalar(text.substr(offset, end - offset),
                           [&cluster](char32_t scalar) { appendEscaped(cluster, scalar); });
        // Each cluster is escaped separately so that it is added whole or not at all: with 10
        // bytes left, a 12-byte emoji is dropped. Stopping here, not skipping ahead, keeps the
        // result a prefix of the text.
        if (out.size() + cluster.size() > byteLimit) break;
        out += cluster;
        offset = end;
    }
    return out;
}

}  // namespace glim::hooks
