/*
 * Turns ZCode hook deliveries and database polls into the application's agent events. A hook item
 * enters through events(), which hands its payload to normalisedEvents(); that joins a session
 * start if one is still owed, the hook's own events from mapped(), and the telemetry, message and
 * title events from turnBoundary(). Permission requests are held in book_ under a correlation key
 * until a tool result, a Stop or an abandonment takes them out and reports them settled.
 * pollTurns() works beside this path: it ends turns from what the database says, starting from the
 * turn marks that normalisedEvents() updates last.
 */
#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"

#include <filesystem>
#include <system_error>

#include "GlimAdapterZcode/Database/ZcodeDatabase.hpp"
#include "GlimAdapterZcode/Hooks/ZcodePermission.hpp"
#include "GlimAdapterZcode/Hooks/ZcodeSessionFacts.hpp"
#include "GlimAdapterZcode/Hooks/ZcodeToolCall.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::zcode {

namespace {

using Kind = AgentEventKind;
using Item = hooks::HookSource::Item;

AgentEvent event(const SessionID& session, AgentEventKind kind, Date timestamp, Date now) {
    return AgentEvent{.session = session, .kind = std::move(kind), .timestamp = timestamp, .observedAt = now};
}

// Text made of whitespace alone counts as missing, so a caller can move on to its next source.
bool hasContent(const std::optional<std::string>& text) {
    return text && !sys::trimmed(*text).empty();
}

// Cancelled becomes Aborted, and an outcome that is neither Failed nor Cancelled becomes
// Completed. A failure with the detail "timeout" reads "the turn failed in ZCode: timeout".
TurnOutcome turnOutcome(const ZcodeDatabase::Turn::Outcome& outcome) {
    if (const auto* failed = std::get_if<ZcodeDatabase::Turn::Failed>(&outcome))
        return TurnOutcome{TurnOutcome::Failed{"the turn failed in ZCode: " + failed->detail}};
    if (std::holds_alternative<ZcodeDatabase::Turn::Cancelled>(outcome))
        return TurnOutcome{TurnOutcome::Aborted{}};
    return TurnOutcome{TurnOutcome::Completed{}};
}

}  // namespace

std::vector<AgentEvent> ZcodeAdapter::events(const Item& item) {
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) {
        const hooks::HookEnvelope& envelope = observed->envelope;
        // An observed envelope has no relay waiting on it, so it passes live as false and no
        // correlation ID; normalisedEvents() then derives the key from the payload.
        std::vector<AgentEvent> events =
            normalisedEvents(envelope.payload, envelope.receivedAt, false, std::nullopt);
        const std::optional<SessionHost> host = envelope.payload.sessionHost(hostLookup_);
        const Date now = clock_->now();
        // Every event from one envelope gets the same hook name, delivery, time and host.
        for (AgentEvent& one : events)
            one = one.relayed(envelope.payload.hookEventName, envelope.delivery, now, host);
        return events;
    }
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) {
        const hooks::HookRequest& request = requested->request;
        // The Stop is answered before its events are built, so the waiting relay is not held up by
        // the rollout and database reads that turnBoundary() makes for a Stop.
        if (request.payload.hookEventName == "Stop") answerStopRequest(request);
        std::vector<AgentEvent> events =
            normalisedEvents(request.payload, request.receivedAt, true, request.correlationID);
        const std::optional<SessionHost> host = request.payload.sessionHost(hostLookup_);
        const Date now = clock_->now();
        for (AgentEvent& one : events)
            one = one.relayed(request.payload.hookEventName, Delivery::live, now, host);
        return events;
    }
    // An abandoned item carries no payload, just the key its request was held under.
    if (const auto* abandoned = std::get_if<Item::Abandoned>(&item.value))
        return abandonment(abandoned->correlationID);
    const auto& malformed = std::get<Item::Malformed>(item.value);
    const Date now = clock_->now();
    // A line that could not be parsed names no session, so it is reported under the fixed native
    // ID "unparsed" with the raw line attached, and the current time stands in for the receipt
    // time.
    return {event(SessionID{harnessID(), "unparsed"},
                  Kind{Kind::Unknown{UnknownEvent::make(std::nullopt, "spool line was not a hook envelope",
                                                        malformed.line)}},
                  now, now)};
}

std::vector<AgentEvent> ZcodeAdapter::normalisedEvents(const hooks::HookPayload& payload, Date receivedAt,
                                                       bool live,
                                                       const std::optional<std::string>& correlationID) {
    const SessionID session{harnessID(), payload.sessionID};
    // The same key must come out for a permission request and for the tool result that follows it,
    // since settledKey() finds the held request by this key alone.
    const std::string key = correlationID ? *correlationID : payload.correlationKey();
    std::vector<AgentEvent> events;
    // A session first met through another hook gets a SessionStarted made up here, ahead of that
    // hook's events. noteSession() stands first in the condition so that it also runs for a real
    // SessionStart, which mapped() reports itself.
    if (book_.noteSession(payload.sessionID) && payload.hookEventName != "SessionStart") {
        events.push_back(event(session,
                               Kind{Kind::SessionStarted{ZcodeSessionFacts::sessionInfo(
                                   payload, session, false, clock_->now(), sys::currentDirectoryOrRoot())}},
                               receivedAt, clock_->now()));
    }
    for (AgentEvent& one : mapped(payload, session, receivedAt, live, key)) events.push_back(std::move(one));
    // Boundary events follow the mapped ones, so on an ordinary Stop the TurnEnded comes before
    // the telemetry, the final message and the title.
    for (AgentEvent& one : turnBoundary(payload, session, receivedAt)) events.push_back(std::move(one));
    book_.updateTurnMarks(payload.hookEventName, payload.sessionID, receivedAt);
    return events;
}

std::vector<AgentEvent> ZcodeAdapter::mapped(const hooks::HookPayload& payload, const SessionID& session,
                                             Date receivedAt, bool live, const std::string& key) {
    const std::string& name = payload.hookEventName;
    const Date now = clock_->now();
    std::vector<AgentEvent> events;
    const auto add = [&](AgentEventKind kind) {
        events.push_back(event(session, std::move(kind), receivedAt, now));
    };

    if (name == "SessionStart") {
        // A "compact" source reports a finished compaction instead of another session start.
        // "startup" and "clear" pass true to sessionInfo(); any other source, or none, passes
        // false.
        const std::string source = payload.source.value_or("");
        if (source == "compact") {
            add(Kind{Kind::ContextCompactionFinished{}});
        } else {
            add(Kind{Kind::SessionStarted{
                ZcodeSessionFacts::sessionInfo(payload, session, source == "startup" || source == "clear",
                                               now, sys::currentDirectoryOrRoot())}});
        }
    } else if (name == "UserPromptSubmit") {
        add(Kind{Kind::TurnStarted{}});
    } else if (name == "PreToolUse") {
        add(Kind{Kind::ToolCallStarted{ZcodeToolCall::toolCall(payload)}});
    } else if (name == "PostToolUse") {
        // A finished tool call shows that a request held under its key was let through, so that
        // request is settled as approved first. The assignment replaces the still empty list, and
        // add() then appends to the same vector.
        events = settledKey(key, receivedAt);
        add(Kind{
            Kind::ToolCallFinished{ZcodeToolCall::toolCall(payload), ToolOutcome{ToolOutcome::Succeeded{}}}});
        if (std::optional<OutputEntry> output = ZcodeToolCall::outputEntry(payload, receivedAt))
            add(Kind{Kind::Output{std::move(*output)}});
    } else if (name == "PostToolUseFailure") {
        events = settledKey(key, receivedAt);
        // isInterrupt is optional, and an absent value does not equal true, so it counts as a
        // failure rather than a cancellation.
        ToolOutcome outcome =
            payload.isInterrupt == true
                ? ToolOutcome{ToolOutcome::Cancelled{}}
                : ToolOutcome{ToolOutcome::Failed{payload.errorText().value_or("tool call failed")}};
        add(Kind{Kind::ToolCallFinished{ZcodeToolCall::toolCall(payload), std::move(outcome)}});
    } else if (name == "PermissionRequest") {
        return permissionEvents(payload, session, receivedAt, live, key);
    } else if (name == "Stop") {
        // Whatever the session still holds at a Stop was not settled by a tool result here, so it
        // is closed as resolved elsewhere before the event for the Stop itself.
        events = settled(book_.takeSession(session), false, receivedAt);
        if (payload.stopHookActive == true) {
            if (std::optional<OutputEntry> entry = assistantMessage(payload, receivedAt)) {
                // turnBoundary() emits no message for a Stop with stopHookActive set, so the text
                // is recorded as spoken here and travels in the handoff event instead.
                book_.setSpoken(payload.sessionID, entry->text);
                add(Kind{Kind::CompletionHandoff{std::move(*entry)}});
            } else {
                add(Kind{Kind::Unknown{UnknownEvent::make(
                    name, "handoff settlement carried no assistant message", std::nullopt)}});
            }
        } else {
            add(Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}});
        }
    } else {
        // Unrecognised hooks are still passed on, with their name and reason, rather than dropped.
        add(Kind{Kind::Unknown{
            UnknownEvent::make(name, "no normalised event corresponds to this hook", payload.reason)}});
    }
    return events;
}

// Taking the key removes the request from the book, so a second result with the same key settles
// nothing. The list holds one entry or none, and an empty one yields no events.
std::vector<AgentEvent> ZcodeAdapter::settledKey(const std::string& key, Date timestamp) {
    std::vector<ZcodeBook::Taken> taken;
    if (std::optional<ZcodeBook::Taken> one = book_.take(key)) taken.push_back(std::move(*one));
    return settled(taken, true, timestamp);
}

std::vector<AgentEvent> ZcodeAdapter::settled(const std::vector<ZcodeBook::Taken>& taken, bool approved,
                                              Date timestamp) {
    const Date now = clock_->now();
    std::vector<AgentEvent> events;
    for (const ZcodeBook::Taken& request : taken) {
        if (const auto* approval = std::get_if<ApprovalID>(&request.id)) {
            ApprovalResolution resolution = approved
                                                ? ApprovalResolution{ApprovalResolution::Approved{}}
                                                : ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}};
            // The event goes to the session stored with the request, and the ID's type decides
            // between an approval's Unblocked and a question's InputResolved.
            events.push_back(
                event(request.session, Kind{Kind::Unblocked{*approval, resolution}}, timestamp, now));
        } else {
            InputResolution resolution = approved ? InputResolution{InputResolution::Answered{}}
                                                  : InputResolution{InputResolution::ResolvedElsewhere{}};
            events.push_back(event(
                request.session, Kind{Kind::InputResolved{std::get<InputRequestID>(request.id), resolution}},
                timestamp, now));
        }
    }
    return events;
}

std::vector<AgentEvent> ZcodeAdapter::permissionEvents(const hooks::HookPayload& payload,
                                                       const SessionID& session, Date receivedAt, bool live,
                                                       const std::string& key) {
    // The identifier joins session and key, so session "s1" with key "k7" gives "s1:k7". The book
    // is keyed by "k7" alone, which for a live request is the correlation ID that a response must
    // name.
    const ZcodePermission::Context context{
        .session = session,
        .identifier = payload.sessionID + ":" + key,
        .receivedAt = receivedAt,
        .live = live,
        .whereToGo = ZcodeSessionFacts::location(payload, payload.sessionHost(hostLookup_),
                                                 sys::currentDirectoryOrRoot())};
    std::variant<ApprovalRequest, InputRequest> request = ZcodePermission::request(payload, context);
    const Date now = clock_->now();
    if (auto* questions = std::get_if<InputRequest>(&request)) {
        // The request is held before it is moved into the event, because its ID is read here.
        book_.holdInput(key, questions->id, session);
        return {event(session, Kind{Kind::InputRequested{std::move(*questions)}}, receivedAt, now)};
    }
    ApprovalRequest& approval = std::get<ApprovalRequest>(request);
    book_.holdApproval(key, approval.id, session);
    return {event(session, Kind{Kind::Blocked{std::move(approval)}}, receivedAt, now)};
}

// The hook's own message wins; the rollout is read only when that message is missing or blank. The
// chosen text is passed on untrimmed, and nothing is returned when neither source has content.
std::optional<OutputEntry> ZcodeAdapter::assistantMessage(const hooks::HookPayload& payload, Date timestamp) {
    std::optional<std::string> text;
    if (hasContent(payload.lastAssistantMessage)) {
        text = payload.lastAssistantMessage;
    } else if (std::optional<ZcodeRollout::Reading> reading =
                   rollout_.latestReading(payload.sessionID, clock_->now());
               reading && hasContent(reading->spokenText)) {
        text = reading->spokenText;
    }
    if (!text) return std::nullopt;
    return OutputEntry::make(
        {.kind = OutputEntry::Kind::assistant, .text = *text, .timestamp = timestamp, .isFinal = true});
}

std::vector<AgentEvent> ZcodeAdapter::turnBoundary(const hooks::HookPayload& payload,
                                                   const SessionID& session, Date timestamp) {
    const std::string& name = payload.hookEventName;
    const std::string& native = payload.sessionID;
    std::vector<AgentEvent> events;
    const auto add = [&](AgentEventKind kind) {
        events.push_back(event(session, std::move(kind), timestamp, clock_->now()));
    };
    if (name == "UserPromptSubmit" || name == "Stop") {
        if (std::optional<ZcodeRollout::Reading> reading = rollout_.latestReading(native, clock_->now())) {
            const SessionTelemetry fresh{.model = reading->model,
                                         .provider = reading->provider,
                                         .contextUsed = reading->contextUsed,
                                         .latest = reading->latest,
                                         .reportedAt = reading->reportedAt};
            // Telemetry is emitted only when the book returns a value for this reading, so reading
            // the rollout at both ends of a turn need not report twice.
            if (std::optional<SessionTelemetry> telemetry = book_.telemetryChanged(native, fresh))
                add(Kind{Kind::Telemetry{std::move(*telemetry)}});
        }
    }
    // An absent stopHookActive counts as not active. Active Stops are left out because mapped()
    // has already sent their message as a handoff.
    if (name == "Stop" && payload.stopHookActive != true) {
        std::optional<OutputEntry> entry = assistantMessage(payload, timestamp);
        if (entry && book_.spokenChanged(native, entry->text)) add(Kind{Kind::Output{std::move(*entry)}});
    }
    // The title is looked up by native session ID, so an empty ID skips the database altogether.
    if ((name == "SessionStart" || name == "UserPromptSubmit" || name == "Stop") && !native.empty()) {
        const std::optional<std::string> title = ZcodeDatabase::sessionTitle(native, settings_.databasePath);
        if (title && book_.titleChanged(native, *title)) add(Kind{Kind::SessionTitled{*title}});
    }
    return events;
}

std::vector<AgentEvent> ZcodeAdapter::abandonment(const std::string& correlationID) {
    const std::optional<ZcodeBook::Taken> taken = book_.take(correlationID);
    // A request that was already settled or answered is no longer in the book, and its abandonment
    // then yields no event.
    if (!taken) return {};
    const Date now = clock_->now();
    if (const auto* approval = std::get_if<ApprovalID>(&taken->id)) {
        return {
            event(taken->session,
                  Kind{Kind::Unblocked{*approval, ApprovalResolution{ApprovalResolution::Relinquished{}}}},
                  now, now)};
    }
    return {event(taken->session,
                  Kind{Kind::InputResolved{std::get<InputRequestID>(taken->id),
                                           InputResolution{InputResolution::Relinquished{}}}},
                  now, now)};
}

// Ends turns by asking the database about each marked session, which covers a turn whose end came
// with no Stop hook.
void ZcodeAdapter::pollTurns(Date now, const EventSink& sink) {
    for (const auto& [native, mark] : book_.turnMarks()) {
        // With a lifetime of 600 seconds, a mark is kept at an age of 600 and dropped at 601,
        // without another query.
        if (now.secondsSince(mark) > settings_.turnMarkLifetimeSeconds) {
            book_.dropMark(native, mark);
            continue;
        }
        if (native.empty()) continue;
        const std::optional<ZcodeDatabase::Turn> turn =
            ZcodeDatabase::latestTurn(native, settings_.databasePath);
        // A turn that started before the mark belongs to earlier work, and ending it would close
        // the current turn with an old outcome. A turn starting exactly at the mark is accepted.
        if (!turn || turn->startedAt < mark) continue;
        const bool cancelled = std::holds_alternative<ZcodeDatabase::Turn::Cancelled>(turn->outcome);
        AgentEvent ended =
            event(SessionID{harnessID(), native}, Kind{Kind::TurnEnded{turnOutcome(turn->outcome)}},
                  turn->completedAt.value_or(now), clock_->now());
        // The event is handed over as a callback, so the book, which is given the mark it was
        // judged by, controls whether the sink is called. The callback moves the event out and
        // must run at most once.
        book_.endTurn(native, mark, cancelled, [&] { sink(std::move(ended)); });
    }
}

}  // namespace glim::zcode
