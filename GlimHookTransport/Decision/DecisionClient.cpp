/*
 * Sends one hook payload over the decision socket, waits for the verdict and turns it into hook
 * protocol replies. request does the exchange in two phases: a failure up to the end of the write
 * gives Unreachable, a later one Unanswered, so the caller can tell whether the payload was
 * delivered. decision reduces that result to an optional, and permissionReply and stopReply then
 * build the JSON text from a HookDecision. No state is kept between calls.
 */
#include "GlimHookTransport/Decision/DecisionClient.hpp"

#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/Decision/DecisionWire.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::hooks::DecisionClient {

namespace {

// Beyond this a wait is as good as endless (and still fits the clocks' arithmetic).
constexpr double longestTimeoutSeconds = 1.0e9;

std::chrono::milliseconds replyWait(std::optional<double> timeout) {
    if (!timeout) return sys::waitForever;
    const double seconds = *timeout;
    // Negated so that NaN, which fails every comparison, also gives no wait.
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    if (seconds >= longestTimeoutSeconds) return sys::waitForever;
    // Rounding up keeps a tiny positive time-out from becoming 0, which request treats as no wait:
    // 0.0004 s gives 1 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(durationFromSeconds(seconds));
}

std::string encode(const nlohmann::ordered_json& document) {
    return json::writeJson(document, json::JsonStyle{.keyOrder = json::KeyOrder::declared,
                                                     .layout = json::Layout::compact,
                                                     .slashes = json::Slashes::plain});
}

}  // namespace

Outcome request(std::string_view payload, std::string_view socketPath, std::optional<double> timeout,
                std::chrono::milliseconds deliveryLimit) {
    if (socketPath.size() > DecisionChannel::pathLimit) return {Outcome::Unreachable{}};
    // One deadline spans connect and write: if connecting takes 1500 ms of the default 2000, the
    // write has about 500 left.
    const sys::Deadline delivery(timeout ? deliveryLimit : sys::waitForever);
    std::optional<sys::UnixSocket> socket;
    try {
        socket.emplace(sys::UnixSocket::connect(socketPath, delivery.remaining()));
        if (delivery.hasPassed()) return {Outcome::Unreachable{}};
        // Whoever can replace the socket file could otherwise read the request and decide it; only
        // a server of this user speaks for the application.
        if (socket->peerCredentials().uid != sys::effectiveUser()) return {Outcome::Unreachable{}};
        // Must stay after the user check, because the payload may not reach a listener of another
        // user.
        socket->writeAll(DecisionChannel::line(payload), delivery.remaining());
    } catch (const Error&) {
        return {Outcome::Unreachable{}};
    }

    const auto wait = replyWait(timeout);
    // A zero time-out still delivers the request; only the reply is skipped.
    if (wait <= std::chrono::milliseconds(0)) return {Outcome::Unanswered{}};
    sys::LineRead reply;
    try {
        reply = socket->readLine(DecisionChannel::lineLimit, wait);
    } catch (const Error&) {
        return {Outcome::Unanswered{}};
    }
    // A peer may close without a final line feed, so text left at the end of the stream counts as
    // a line. If it was cut short, decoding fails below and gives Unanswered.
    const bool gotText = reply.status == sys::LineRead::Status::line ||
                         (reply.status == sys::LineRead::Status::endOfStream && !reply.text.empty());
    if (!gotText) return {Outcome::Unanswered{}};
    try {
        return {Outcome::Decided{parseDecisionWire(reply.text).decision()}};
    } catch (const Error&) {
        return {Outcome::Unanswered{}};
    }
}

std::optional<HookDecision> decision(std::string_view payload, std::string_view socketPath,
                                     std::optional<double> timeout) {
    auto outcome = request(payload, socketPath, timeout);
    if (auto* decided = std::get_if<Outcome::Decided>(&outcome.value)) return std::move(decided->decision);
    return std::nullopt;
}

std::optional<std::string> permissionReply(const HookDecision& decision) {
    if (!std::holds_alternative<HookDecision::Allow>(decision.value) &&
        !std::holds_alternative<HookDecision::Deny>(decision.value))
        return std::nullopt;
    // The ordered type together with KeyOrder::declared writes the keys in the order they are
    // assigned here.
    nlohmann::ordered_json output = nlohmann::ordered_json::object();
    output["hookEventName"] = "PermissionRequest";
    output["decision"] = toJson(DecisionWire::from(decision));
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["hookSpecificOutput"] = std::move(output);
    // An allow may carry an updated input with a number JSON cannot spell, which makes encoding
    // throw.
    try {
        return encode(reply);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> stopReply(const HookDecision& decision) {
    const auto* deny = std::get_if<HookDecision::Deny>(&decision.value);
    // The message becomes the block's reason, so a deny without one yields no reply.
    if (!deny || !deny->message || deny->message->empty()) return std::nullopt;
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["decision"] = "block";
    reply["reason"] = *deny->message;
    return encode(reply);
}

}  // namespace glim::hooks::DecisionClient
