#include "GlimHookTransport/Relay/HookRelay.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"

#include "GlimHookTransport/Decision/DecisionClient.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"

extern char** environ;

namespace glim::hooks {

namespace {

constexpr std::string_view permissionRequest = "PermissionRequest";
constexpr std::string_view stop = "Stop";

// The harness's own name for the event: "hookEventName" when present, else "hook_event_name";
// a key holding anything but a string names nothing, and the other key is not tried then.
std::optional<std::string> harnessEventName(const nlohmann::ordered_json& object) {
    for (const char* key : {"hookEventName", "hook_event_name"}) {
        auto found = object.find(key);
        if (found == object.end()) continue;
        if (found->is_string()) return found->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

// Objects and arrays only: a bare number or string is no hook payload.
nlohmann::ordered_json parsePayload(std::string_view input) {
    nlohmann::ordered_json value = json::parseOrderedJson(input, json::Numbers::asWritten);
    if (!value.is_object() && !value.is_array())
        throw DecodingError::dataCorrupted("The given data was not valid JSON.");
    return value;
}

std::string requestBody(const nlohmann::ordered_json& payload, const std::string& input) {
    try {
        return json::writeJson(payload, json::JsonStyle{.slashes = json::Slashes::plain});
    } catch (const Error&) {
        return input;
    }
}

void forward(const std::string& spoolPath, const std::optional<std::string>& socketPath,
             const std::string& input, ReplyOutput& output, const HookDialect& dialect,
             const RelayProcess& process, std::optional<std::string>& eventName) {
    if (input.empty()) return;
    nlohmann::ordered_json payload = parsePayload(input);
    if (payload.is_object()) {
        eventName = harnessEventName(payload);
        std::optional<nlohmann::ordered_json> normalized =
            dialect.normalizedPayload(HookRelay::stripStampedKeys(std::move(payload)));
        if (!normalized) return;
        payload = std::move(*normalized);
    }
    // Only objects carry a stamp, so nothing else is worth reading /proc for.
    if (payload.is_object() && process.captureStamp)
        payload = HookRelay::stampHost(std::move(payload), process.captureStamp(process.environment));

    std::optional<std::string> forwarded;
    if (payload.is_object()) {
        auto found = payload.find("hook_event_name");
        if (found != payload.end() && found->is_string()) forwarded = found->get<std::string>();
    }
    if (!forwarded) {
        HookRelay::appendToSpool(payload, spoolPath, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
        return;
    }
    const std::string name = eventName.value_or(*forwarded);
    const bool isPermission = *forwarded == permissionRequest;

    if (isPermission && socketPath) {
        DecisionClient::Outcome outcome =
            DecisionClient::request(requestBody(payload, input), *socketPath, dialect.decisionTimeout());
        if (auto* decided = std::get_if<DecisionClient::Outcome::Decided>(&outcome.value)) {
            if (std::optional<std::string> reply = dialect.permissionReply(decided->decision, name)) {
                // The application holds the request from the socket: nothing to spool.
                HookRelay::emit(reply, output);
                return;
            }
            HookRelay::emit(dialect.noDecisionReply(name), output);
        } else if (std::holds_alternative<DecisionClient::Outcome::Unanswered>(outcome.value)) {
            HookRelay::emit(dialect.noDecisionReply(name), output);
        } else {
            HookRelay::emit(dialect.unreachableReply(name), output);
        }
    } else if (*forwarded == stop && socketPath) {
        DecisionClient::Outcome outcome =
            DecisionClient::request(requestBody(payload, input), *socketPath, HookRelay::stopDecisionTimeout);
        if (auto* decided = std::get_if<DecisionClient::Outcome::Decided>(&outcome.value)) {
            std::optional<std::string> reply = dialect.stopReply(decided->decision, name);
            HookRelay::emit(reply ? reply : dialect.noDecisionReply(name), output);
            HookRelay::appendToSpool(payload, spoolPath, HookRelay::recordLockWait,
                                     HookRelay::AnsweredLive::yes);
            return;
        }
        HookRelay::emit(dialect.noDecisionReply(name), output);
    }

    if (isPermission) {
        std::optional<nlohmann::ordered_json> unanswered = dialect.unansweredPermissionPayload(payload);
        if (!unanswered) return;
        payload = std::move(*unanswered);
    }
    HookRelay::appendToSpool(payload, spoolPath, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
}

// Input that could never be one spool line is refused unread beyond the cap.
std::string readPayload(int input) {
    std::optional<std::string> bytes = HookRelay::readUpTo(input, longestSpoolLine);
    if (!bytes)
        throw AdapterError::io(
            fmt::format("hook payload is longer than a spool line may be ({} bytes); it was not recorded",
                        longestSpoolLine));
    return std::move(*bytes);
}

// An internal run only needs the event name for its fallback; input it cannot read names none.
std::optional<std::string> internalRunEventName(int input) {
    try {
        nlohmann::ordered_json payload = parsePayload(readPayload(input));
        if (payload.is_object()) return harnessEventName(payload);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

RelayProcess RelayProcess::current() {
    RelayProcess process;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        process.environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    process.captureStamp = [](const Environment& environment) {
        return HookRelay::captureStamp(::getppid(), environment);
    };
    return process;
}

namespace HookRelay {

bool isInternalRun(const Environment& environment) {
    auto found = environment.find(std::string(internalRunVariable));
    return found != environment.end() && found->second == "1";
}

void run(const std::string& spoolPath, const std::optional<std::string>& socketPath, int input,
         ReplyOutput& output, const HookDialect& dialect, const RelayProcess& process) {
    std::optional<std::string> eventName;
    if (isInternalRun(process.environment)) {
        eventName = internalRunEventName(input);
    } else {
        try {
            forward(spoolPath, socketPath, readPayload(input), output, dialect, process, eventName);
        } catch (...) {
            emit(dialect.noDecisionReply(eventName), output);
            throw;
        }
    }
    emit(dialect.noDecisionReply(eventName), output);
}

nlohmann::ordered_json stripStampedKeys(nlohmann::ordered_json object) {
    if (!object.is_object()) return object;
    for (const char* key : {"glim_host", "glim_process_id", "glim_process_started_at", "glim_native"})
        object.erase(key);
    return object;
}

nlohmann::ordered_json stampHost(nlohmann::ordered_json payload, const HostStamp& stamp) {
    if (!payload.is_object()) return payload;
    for (const char* key : {"glim_host", "glim_process_id", "glim_process_started_at"}) payload.erase(key);
    if (stamp.host) payload["glim_host"] = toJson(*stamp.host);
    if (stamp.processID) payload["glim_process_id"] = *stamp.processID;
    if (stamp.processStartedAt) payload["glim_process_started_at"] = *stamp.processStartedAt;
    return payload;
}

HostStamp captureStamp(pid_t processID, const Environment& environment) {
    const SessionHostCapture::ProcessReader read = SessionHostCapture::systemProcesses();
    std::optional<sys::ProcessFacts> facts = read(processID);
    if (!facts) return {};
    HostStamp stamp;
    stamp.processID = facts->pid;
    if (facts->startMicros >= 0)
        stamp.processStartedAt = static_cast<std::uint64_t>(facts->startMicros / 1'000'000);
    stamp.host = SessionHostCapture::capture(processID, std::nullopt, environment,
                                             [&facts, &read](pid_t pid) -> std::optional<sys::ProcessFacts> {
                                                 if (pid == facts->pid) return facts;
                                                 return read(pid);
                                             });
    return stamp;
}

void emit(const std::optional<std::string>& reply, ReplyOutput& output) {
    if (output.settled) return;
    output.settled = true;
    if (!reply) return;
    if (!sys::tryWriteAll(output.fd, *reply)) sys::throwErrno("write");
    output.wroteReply = true;
}

std::optional<std::string> readUpTo(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
        const ssize_t read = ::read(fd, buffer, wanted);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) sys::throwErrno("read");
        if (read == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    return std::nullopt;
}

std::string readAll(int fd) {
    return *readUpTo(fd, std::numeric_limits<std::size_t>::max() - 1);
}

}  // namespace HookRelay

}  // namespace glim::hooks
