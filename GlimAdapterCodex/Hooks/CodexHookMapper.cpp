/*
 * Turns hook items into agent events and answers stop hooks on the way. map() sorts an item by
 * kind: observed and requested ones go through mapPayload(), which chooses the event by hook name
 * and hands stops and permission requests to stop() and permissionRequest(); the results are then
 * stamped with delivery, time and host. Requested items count as live, observed ones do not. The
 * shared CodexBook carries known sessions, approvals and passed-through requests from call to
 * call, so the result for an item can depend on the items before it.
 */
#include "GlimAdapterCodex/Hooks/CodexHookMapper.hpp"

#include <bit>
#include <filesystem>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/ContextCompaction.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex {

namespace {

using Kind = AgentEventKind;

const std::string permissionEvent = "PermissionRequest";
const std::string stopEvent = "Stop";

bool isShellToolName(const std::optional<std::string>& name) {
    return name && (*name == "exec" || *name == "exec_command" || *name == "shell" || *name == "bash" ||
                    *name == "Bash");
}

SessionInfo startInfo(const std::string& native, const sys::Url& directory, Date at) {
    return SessionInfo{.id = codexSession(native),
                       .workingDirectory = directory,
                       .repositoryRoot = repositoryRoot(directory),
                       .startedAt = at};
}

}  // namespace

CodexHookMapper::CodexHookMapper(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                                 hooks::SessionHostLookup hostLookup, Respond respond)
    : book_(std::move(book)),
      clock_(std::move(clock)),
      hostLookup_(std::move(hostLookup)),
      respond_(std::move(respond)) {}

// A non-empty agent identifier that differs from the session's stands for a subagent with a
// session of its own. Session "s1" with agent "a7" gives "a7"; with agent "" or "s1" it gives
// "s1".
std::string CodexHookMapper::nativeSession(const hooks::HookPayload& payload) {
    if (payload.agentID && !payload.agentID->empty() && *payload.agentID != payload.sessionID)
        return *payload.agentID;
    return payload.sessionID;
}

// Without an event identifier the exact bits of the receive time serve as the key. The same
// envelope gives the same key each time, and two close times stay distinct, which printing the
// seconds with std::to_string's six decimals would not ensure.
std::string CodexHookMapper::spoolCorrelation(const hooks::HookEnvelope& envelope) {
    if (envelope.eventID) return *envelope.eventID;
    return "spool-" + std::to_string(std::bit_cast<std::uint64_t>(envelope.receivedAt.unixSeconds()));
}

std::vector<AgentEvent> CodexHookMapper::map(const hooks::HookSource::Item& item) {
    using Item = hooks::HookSource::Item;
    auto stamped = [&](std::vector<AgentEvent> events, const hooks::HookPayload& payload, Delivery delivery) {
        const Date now = clock_->now();
        const std::optional<SessionHost> host = payload.sessionHost(hostLookup_);
        // Host and time are looked up once per item, so all events from one hook carry the same
        // stamp.
        for (AgentEvent& event : events) event = event.relayed(payload.hookEventName, delivery, now, host);
        return events;
    };
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) {
        const hooks::HookEnvelope& envelope = observed->envelope;
        // Only a permission request gets a key here. For other events the absent value makes
        // mapPayload() fall back to the payload's own correlation key.
        const std::optional<std::string> correlation = envelope.payload.hookEventName == permissionEvent
                                                           ? std::optional(spoolCorrelation(envelope))
                                                           : std::nullopt;
        return stamped(mapPayload(envelope.payload, envelope.receivedAt, false, correlation),
                       envelope.payload, envelope.delivery);
    }
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) {
        const hooks::HookRequest& request = requested->request;
        // The stop is answered before its events are mapped, so the waiting hook does not depend
        // on the mapping below.
        if (request.payload.hookEventName == stopEvent) answerStop(request);
        return stamped(mapPayload(request.payload, request.receivedAt, true, request.correlationID),
                       request.payload, Delivery::live);
    }
    const Date now = clock_->now();
    if (const auto* abandoned = std::get_if<Item::Abandoned>(&item.value)) {
        // An approval the book no longer holds gives no event, so only a request still on record
        // is reported as relinquished.
        const std::optional<CodexBook::Approval> approval = book_->forgetApproval(abandoned->correlationID);
        if (!approval) return {};
        return {AgentEvent{.session = approval->session,
                           .kind = Kind{Kind::Unblocked{
                               approval->id, ApprovalResolution{ApprovalResolution::Relinquished{}}}},
                           .timestamp = now,
                           .observedAt = now}};
    }
    // The other alternatives have returned by now. std::get throws if a further kind is added to
    // the item without a branch above.
    const auto& malformed = std::get<Item::Malformed>(item.value);
    return {codexEvent("unparsed",
                       Kind{Kind::Unknown{UnknownEvent::make(
                           std::nullopt, "spool line was not a hook envelope", malformed.line)}},
                       now, now)};
}

void CodexHookMapper::answerStop(const hooks::HookRequest& request) {
    const std::optional<CompletionHandoffPolicy> policy = book_->handoffPolicy();
    std::optional<std::string> prompt;
    // A stop with stopHookActive set is the one that follows a prompt, so it is never given
    // another; without this test the session could be prompted at each stop in turn. An absent
    // flag compares unequal to true and counts as a first stop.
    if (request.payload.stopHookActive != true && policy) {
        prompt = policy->promptForSettlement(codexSession(request.payload.sessionID));
    }
    // Both outcomes respond: denying the stop carries the prompt back to the session, and
    // deferring is used when there is no policy, no prompt or an active stop hook.
    respond_(request.correlationID,
             prompt ? hooks::HookDecision::deny(*prompt) : hooks::HookDecision::defer());
}

std::vector<AgentEvent> CodexHookMapper::mapPayload(const hooks::HookPayload& payload, Date receivedAt,
                                                    bool live, const std::optional<std::string>& given) {
    const std::string native = nativeSession(payload);
    const sys::Url directory = fileLocation(payload.cwd.value_or(sys::currentDirectoryOrRoot()));
    const std::string correlation = given ? *given : payload.correlationKey();
    const std::string& event = payload.hookEventName;
    const Date now = clock_->now();
    auto single = [&](Kind kind) {
        return std::vector<AgentEvent>{codexEvent(native, std::move(kind), receivedAt, now)};
    };

    std::optional<AgentEvent> syntheticStart;
    // noteKnown() must stay first in the condition: it has to run for start events too, and &&
    // would skip it if a name test before it failed.
    if (book_->noteKnown(native) && event != "SessionStart" && event != "SubagentStart") {
        SessionInfo info = startInfo(native, directory, receivedAt);
        info.displayHint = payload.agentType ? payload.agentType : payload.permissionMode;
        syntheticStart = codexEvent(native, Kind{Kind::SessionStarted{std::move(info)}}, receivedAt, now);
    }
    book_->noteHookBacked(payload.sessionID);

    if (event == "SessionStart") {
        // A start whose source is "compact" marks the end of a compaction in a running session, so
        // it must not be reported as a new start.
        if (payload.source == "compact") return single(Kind{Kind::ContextCompactionFinished{}});
        SessionInfo info = startInfo(native, directory, receivedAt);
        info.displayHint = payload.permissionMode;
        // Other sources, or none, leave this false: the session was not seen from its beginning.
        info.startObserved = payload.source == "startup" || payload.source == "clear";
        return single(Kind{Kind::SessionStarted{std::move(info)}});
    }
    if (event == "SubagentStart") {
        SessionInfo info = startInfo(native, directory, receivedAt);
        info.displayHint = payload.agentType;
        // Without a distinct agent identifier, native equals the payload's session, and setting
        // the parent would make the session its own parent.
        if (native != payload.sessionID) {
            info.parentSessionID = codexSession(payload.sessionID);
            info.startObserved = true;
        }
        return single(Kind{Kind::SessionStarted{std::move(info)}});
    }
    if (event == "SubagentStop" || event == "SessionEnd") {
        // Once forgotten, the identifier counts as new if it shows up again.
        book_->forgetKnown(native);
        // Requests still open are settled first, so their events come before the session's end in
        // the returned list.
        std::vector<AgentEvent> events = settleOutstandingRequests(*book_, native, receivedAt, now);
        events.push_back(
            codexEvent(native, Kind{Kind::SessionEnded{EndReason{EndReason::Finished{}}}}, receivedAt, now));
        return events;
    }
    if (event == "PreCompact") {
        return single(Kind{Kind::ContextCompactionStarted{
            ContextCompaction{.trigger = compactionTrigger(payload.trigger), .startedAt = receivedAt}}});
    }
    if (event == "PostCompact") return single(Kind{Kind::ContextCompactionFinished{}});
    if (event == stopEvent) return stop(payload, native, receivedAt);
    if (event == permissionEvent) {
        return permissionRequest(payload, native, receivedAt, live, correlation, std::move(syntheticStart));
    }
    return single(Kind{Kind::Unknown{
        UnknownEvent::make(event, "no normalised event corresponds to this hook", std::nullopt)}});
}

std::vector<AgentEvent> CodexHookMapper::stop(const hooks::HookPayload& payload, const std::string& native,
                                              Date receivedAt) {
    const Date now = clock_->now();
    std::vector<AgentEvent> events = settleOutstandingRequests(*book_, native, receivedAt, now);
    // The first stop ends the turn. The stop after a hand-off prompt carries the reply instead,
    // and gives no second TurnEnded for a turn already reported as completed.
    if (payload.stopHookActive != true) {
        events.push_back(codexEvent(native, Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}},
                                    receivedAt, now));
        return events;
    }
    const std::string message = payload.lastAssistantMessage.value_or("");
    // Trimming only decides whether there is a reply; the message itself is passed on untrimmed. A
    // missing or blank one is reported as an unknown event, not as an empty hand-off.
    if (sys::trimmed(message).empty()) {
        events.push_back(codexEvent(
            native,
            Kind{Kind::Unknown{UnknownEvent::make(payload.hookEventName,
                                                  "handoff settlement carried no last_assistant_message",
                                                  std::nullopt)}},
            receivedAt, now));
        return events;
    }
    events.push_back(
        codexEvent(native,
                   Kind{Kind::CompletionHandoff{OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                                                   .text = message,
                                                                   .timestamp = receivedAt,
                                                                   .isFinal = true})}},
                   receivedAt, now));
    return events;
}

std::vector<AgentEvent> CodexHookMapper::permissionRequest(const hooks::HookPayload& payload,
                                                           const std::string& native, Date receivedAt,
                                                           bool live, const std::string& correlation,
                                                           std::optional<AgentEvent> syntheticStart) {
    const SessionID session = codexSession(native);
    // A request from the spool may be long out of date. If the session has moved on since it was
    // received, showing it would block on a question already behind it.
    if (!live && book_->progressedAfter(session, receivedAt)) return {};
    // The relay spools a request it was told to pass through: that copy is the request already
    // ended here, not a second one.
    const std::string askedFor =
        native + ":" + payload.correlationKey() + ":" + payload.toolInputFingerprint().value_or("");
    // The key comes from the payload alone, because the two copies have different correlations:
    // the live one has the request's, the spooled one an event identifier or receive time. Session
    // "a7", key "k" and fingerprint "f" give "a7:k:f" for both.
    if (!live && book_->takePassedThrough(askedFor)) {
        // The start still has to go out although the request is dropped: the session has already
        // been noted as known, so a later event would not create it again.
        if (syntheticStart) return {std::move(*syntheticStart)};
        return {};
    }
    // The identifier uses the payload's session even for a subagent, while the approval itself is
    // filed under the subagent's own session.
    const ApprovalID id{payload.sessionID + ":" + correlation};
    // Recording the correlation lets a later abandoned item, which carries nothing else, find the
    // approval and its session again.
    book_->recordApproval(id, correlation, session, receivedAt, live);
    if (live) book_->noteAskedFor(id, askedFor);

    std::optional<std::string> shellCommand;
    // The command is filled in only for a shell tool that runs in the session's directory and has
    // a string "command"; otherwise it stays absent and the request is described by its other
    // fields.
    if (isShellToolName(payload.toolName) && payload.runsInSessionDirectory() && payload.toolInput) {
        const auto command = payload.toolInput->find("command");
        if (command != payload.toolInput->end() && command->second.json.is_string())
            shellCommand = command->second.json.get<std::string>();
    }
    const sys::Url directory = fileLocation(payload.cwd.value_or(sys::currentDirectoryOrRoot()));
    const std::optional<std::string> target = payload.toolTarget();
    // The call's justification, when it is not already the operation, heads the request.
    const std::optional<std::string> justification = payload.toolDescription();
    // The operation falls back from target to justification to tool name. Target "npm test" with
    // justification "needs network" gives that operation and summary; without a target, "needs
    // network" becomes the operation and the summary stays absent, so it is not shown twice. Only
    // a live request is answerable, since a spooled one has no hook waiting.
    ApprovalRequest request = ApprovalRequest::make({
        .id = id,
        .session = session,
        .operation = target.value_or(justification.value_or(payload.toolName.value_or("unknown operation"))),
        .toolName = payload.toolName,
        .shellCommand = shellCommand,
        .summary = target ? justification : std::nullopt,
        .filePaths = payload.toolFilePath(),
        .requestedAt = receivedAt,
        .whereToGo = SessionLocation{.workingDirectory = directory,
                                     .host = payload.sessionHost(hostLookup_),
                                     .surface = "Codex session " + payload.sessionID.substr(0, 8)},
        .answerable = live,
    });
    std::vector<AgentEvent> events;
    // The start goes before the block, so that a reader of the events meets the session before a
    // request that belongs to it.
    if (syntheticStart) events.push_back(std::move(*syntheticStart));
    events.push_back(codexEvent(native, Kind{Kind::Blocked{std::move(request)}}, receivedAt, clock_->now()));
    return events;
}

}  // namespace glim::codex
