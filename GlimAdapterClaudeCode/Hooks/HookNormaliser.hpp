#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Hooks/SessionBook.hpp"
#include "GlimAdapterClaudeCode/Hooks/TranscriptReaders.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/Delivery.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimHookTransport/Decision/HookRequest.hpp"
#include "GlimHookTransport/Messages/HookEnvelope.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::claude {

// Turns each Claude Code hook payload into the agent events it means, in order, and keeps the
// adapter's bookkeeping of sessions and waiting requests in its SessionBook: a permission request
// is recorded until a later hook settles it, a session first seen otherwise than at its start gets
// a synthesised start, and titles, telemetry and assistant text are reported only when they change.
//
// Called from one task at a time (the adapter's intake); the book may be shared with the
// operations that answer requests on other threads. No lock is held while a transcript is read,
// a host is looked up or the hand-off policy runs. Never fails: a payload it cannot map becomes
// an unknown event.
class HookNormaliser {
public:
    // What the normalisation reads beyond the payload; all replaceable in tests.
    struct Surroundings {
        std::shared_ptr<Clock> clock = Clock::system();
        // The process's current directory, standing in for a payload without a working directory;
        // empty: asked of the system at each use.
        std::function<std::string()> currentDirectory{};
        // Finds the host of a payload stamped only with a process.
        hooks::SessionHostLookup hostLookup{};
        TranscriptReaders transcripts{};
    };

    HookNormaliser(HarnessID harness, std::shared_ptr<SessionBook> book, Surroundings surroundings);

    // The events of one payload with the event's time as timestamp and the current time as
    // observation time, all live and without native kind or host. `heldCorrelationID` is present
    // exactly for a payload taken off the decision socket, which can then be answered.
    // `spoolRecordID` names a spooled permission request that carries no tool use identifier of
    // its own (Claude Code sends none), so that each such request is kept apart.
    std::vector<AgentEvent> normalise(const hooks::HookPayload& payload, Date eventTime,
                                      const std::optional<std::string>& heldCorrelationID, Delivery delivery,
                                      const std::optional<std::string>& spoolRecordID = std::nullopt);

    // The events of a spool record and of a held request, as the adapter hands them on: stamped
    // with the record's delivery (a held request is live), the hook event name as native kind and
    // the payload's session host.
    std::vector<AgentEvent> normalise(const hooks::HookEnvelope& envelope);
    std::vector<AgentEvent> normalise(const hooks::HookRequest& request);

    // The answer to a held Stop request, given before its events: a deny carrying the hand-off
    // prompt when the policy asks this session to settle, else defer. A stop that a hand-off prompt
    // already continued is deferred, so a turn is asked once.
    hooks::HookDecision stopDecision(const hooks::HookPayload& payload) const;

    // Ends every waiting request of a session as resolved elsewhere: approvals first, then
    // questions, on the session, at `at`.
    std::vector<AgentEvent> settleSession(const std::string& native, Date at);
    // Drops the session from the book, the live-session sweep's state included.
    void forgetSession(const std::string& native);

    // The session a payload belongs to: a subagent's own when its agent id differs from the session
    // id, except for the subagent's start and stop, which belong to the root.
    static std::string nativeIdentifier(const hooks::HookPayload& payload);

private:
    struct Events;

    std::string currentDirectory() const;
    void appendRow(Events& events, const hooks::HookPayload& payload, const std::string& native,
                   const std::string& correlationKey, bool held, Delivery delivery);
    void appendPermissionRequest(Events& events, const hooks::HookPayload& payload, const std::string& native,
                                 const std::string& correlationKey, bool held, Delivery delivery);
    void appendSubagentStart(Events& events, const hooks::HookPayload& payload, Delivery delivery);
    void appendSubagentStop(Events& events, const hooks::HookPayload& payload);
    void appendToolSettlement(Events& events, const hooks::HookPayload& payload, const std::string& native,
                              bool approved);
    // A call that asked for permission and is still open when its turn ends, the next prompt
    // begins or the next call starts never ran: Claude Code refused it in its own prompt and says
    // nothing more of it, so it ends denied, and so does its request when that still waits. (A
    // granted call is no longer taken for asked; one that still runs beside the next one reports
    // its end later, which replaces this one.)
    void appendRefusedCall(Events& events, const std::string& native);
    // Live, a call's follower reads the answer given in Claude Code's prompt as it is written; a
    // replayed hook's transcript already holds it. A refusal ends the session's open call of that
    // tool denied, and its turn when the refusal stopped that; so does a denial from here, as its
    // answer did live. True when an answer is recorded.
    bool appendRecordedAnswer(Events& events, const hooks::HookPayload& payload, const std::string& native,
                              const std::string& toolName, const std::string& callID);
    // The end of the session's open asked call ends its request granted, when that still waits.
    void appendGrantedCall(Events& events, const std::string& native,
                           const std::optional<std::string>& callID);
    void appendSessionSettlement(Events& events, const std::string& native);
    void appendHandoffSettlement(Events& events, const hooks::HookPayload& payload,
                                 const std::string& native);
    void appendStatusLine(Events& events, const hooks::HookPayload& payload, const std::string& native);
    void appendTitle(Events& events, const hooks::HookPayload& payload, const std::string& native);
    void appendTranscriptTelemetry(Events& events, const hooks::HookPayload& payload,
                                   const std::string& native);
    void appendOutput(Events& events, const hooks::HookPayload& payload, const std::string& native);
    void appendTelemetry(Events& events, const std::string& native, const SessionTelemetry& telemetry);
    std::vector<AgentEvent> delivered(std::vector<AgentEvent> events, const hooks::HookPayload& payload,
                                      Delivery delivery) const;

    HarnessID harness_;
    std::shared_ptr<SessionBook> book_;
    Surroundings surroundings_;
};

}  // namespace glim::claude
