#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// Turns what the relay hears from Codex's hooks into events, and keeps the book of held
// permission requests. Tool calls, output and telemetry come from the rollouts instead.
//
// A hook fired inside a subagent carries its parent's session_id and its own agent_id; the
// subagent's identifier is the session of every event then.
class CodexHookMapper {
public:
    // Answers a held request on the decision socket.
    using Respond =
        std::function<void(const std::string& correlationID, const hooks::HookDecision& decision)>;

    CodexHookMapper(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                    hooks::SessionHostLookup hostLookup, Respond respond);

    // The events of one item, stamped as its hook: the event name as native kind, the payload's
    // host and the item's delivery. A Stop request is answered first.
    std::vector<AgentEvent> map(const hooks::HookSource::Item& item);
    // The events of one payload, before stamping.
    std::vector<AgentEvent> mapPayload(const hooks::HookPayload& payload, Date receivedAt, bool live,
                                       const std::optional<std::string>& correlation);

    // The session of a payload's events.
    static std::string nativeSession(const hooks::HookPayload& payload);
    // A permission request read from the spool, keyed by its event id or its receipt time.
    static std::string spoolCorrelation(const hooks::HookEnvelope& envelope);

private:
    std::vector<AgentEvent> permissionRequest(const hooks::HookPayload& payload, const std::string& native,
                                              Date receivedAt, bool live, const std::string& correlation,
                                              std::optional<AgentEvent> syntheticStart);
    std::vector<AgentEvent> stop(const hooks::HookPayload& payload, const std::string& native,
                                 Date receivedAt);
    void answerStop(const hooks::HookRequest& request);

    const std::shared_ptr<CodexBook> book_;
    const std::shared_ptr<Clock> clock_;
    const hooks::SessionHostLookup hostLookup_;
    const Respond respond_;
};

}  // namespace glim::codex
