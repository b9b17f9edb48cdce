/*
 * Translates each Claude Code hook into the agent events it stands for. The public overloads for
 * envelopes and requests run the payload through one shared `normalise`, then through `delivered`,
 * which marks the events with hook, delivery and host. The shared step notes the session in the
 * book, then appends the hook's own row, title, telemetry and output to one list. Whatever must
 * outlast a hook, such as open requests, started calls and the last reported text, lives in the
 * `SessionBook`, so the order in which hooks arrive shapes the result.
 */
#include "GlimAdapterClaudeCode/Hooks/HookNormaliser.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include "GlimAdapterClaudeCode/Hooks/HookTelemetry.hpp"
#include "GlimAdapterClaudeCode/Hooks/SessionFacts.hpp"
#include "GlimAdapterClaudeCode/Hooks/TaskNotification.hpp"
#include "GlimAdapterClaudeCode/Hooks/TerminalAnswers.hpp"
#include "GlimAdapterClaudeCode/Hooks/ToolClassification.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimHookTransport/Messages/AskUserQuestions.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::claude {
namespace {

using Kind = AgentEventKind;

// An agent identifier equal to the session's own is no child; taking it for one would make the
// session its own parent.
bool isValidChild(const hooks::HookPayload& payload) {
    return payload.agentID && !payload.agentID->empty() && *payload.agentID != payload.sessionID;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// The call shown on the lead when it has no conferring call of its own. It carries no call
// identifier, and start and stop build the same one.
ToolCall subagentCall() {
    return ToolCall{.rawName = "Subagent", .activity = Activity::conferring};
}

// The subagent a call launched in the background, as its result says: the call returns at once
// while the subagent works on.
std::optional<std::string> launchedSubagent(const hooks::HookPayload& payload) {
    if (!payload.toolResponse || !payload.toolResponse->json.is_object()) return std::nullopt;
    const nlohmann::json& response = payload.toolResponse->json;
    const auto status = response.find("status");
    const auto agent = response.find("agentId");
    // All of this must hold before a call counts as launched in the background; otherwise its
    // result is taken as its ordinary end.
    if (status == response.end() || *status != "async_launched" || agent == response.end() ||
        !agent->is_string() || agent->get_ref<const std::string&>().empty())
        return std::nullopt;
    return agent->get<std::string>();
}

// A spooled request and the tool hook that ends it name the same tool with the same input; the
// answer to a question adds its answers to the input, so a question is known by its questions.
std::optional<SessionBook::ToolCallMatch> toolCallMatch(const hooks::HookPayload& payload,
                                                        const std::string& native) {
    if (!payload.toolName) return std::nullopt;
    // The session is part of the match, so the same command run in two sessions does not settle
    // the wrong request.
    SessionBook::ToolCallMatch match{.native = native, .toolName = *payload.toolName};
    if (*payload.toolName != "AskUserQuestion" || !payload.toolInput) {
        match.inputFingerprint = payload.toolInputFingerprint();
        return match;
    }
    // A request with {questions: Q} and its tool hook with {questions: Q, answers: A} both reduce
    // to {questions: Q}, and so get the same fingerprint.
    hooks::HookPayload asked;
    asked.toolInput = hooks::JSONObject{};
    if (const auto questions = payload.toolInput->find("questions"); questions != payload.toolInput->end())
        asked.toolInput->emplace(questions->first, questions->second);
    match.inputFingerprint = asked.toolInputFingerprint();
    return match;
}

// Claude Code's own sentence first (what the terminal showed), then the failed call's raw text,
// then its category; older payloads carried a message instead.
std::string stopFailureSummary(const hooks::HookPayload& payload) {
    // Blank texts are passed over, but the one chosen is returned as it came, untrimmed.
    for (const std::optional<std::string>& text : {payload.message, payload.lastAssistantMessage}) {
        if (text && !sys::trimmed(*text).empty()) return *text;
    }
    if (payload.errorDetails) {
        if (const auto* details = payload.errorDetails->json.get_ptr<const std::string*>();
            details && !sys::trimmed(*details).empty())
            return *details;
    }
    return payload.errorText().value_or("turn ended with an API error");
}

// The first line of a prompt that says something, cut to a title's length.
std::optional<std::string> promptTitle(const std::optional<std::string>& prompt) {
    constexpr std::size_t longest = 80;
    if (!prompt) return std::nullopt;
    std::size_t from = 0;
    while (from < prompt->size()) {
        // A last line without a line feed makes `find` return npos, which `min` turns into the end
        // of the prompt.
        const std::size_t end = std::min(prompt->find('\n', from), prompt->size());
        std::string line = sys::trimmed(prompt->substr(from, end - from));
        if (!line.empty()) {
            if (line.size() > longest) {
                // The limit counts bytes, not characters. If a two-byte character starts at byte
                // 79, byte 80 is its continuation, so the cut moves back to 79 and the character
                // is dropped whole. `line[cut]` exists because the line is longer than the limit.
                std::size_t cut = longest;
                // Never inside a UTF-8 sequence.
                while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                line = sys::trimmed(line.substr(0, cut)) + "…";
            }
            return line;
        }
        from = end + 1;
    }
    return std::nullopt;
}

// Returns a complete `Kind`, which `Events::add` stores as it is, whereas a bare case is put into
// the kind's value.
Kind unknown(std::string nativeKind, std::string reason, std::optional<std::string> raw = std::nullopt) {
    return {Kind::Unknown{UnknownEvent::make(std::move(nativeKind), std::move(reason), std::move(raw))}};
}

}  // namespace

// The events of one call, all stamped alike.
struct HookNormaliser::Events {
    // The session that events go to unless `add` is given another, as for a child or the lead that
    // launched it.
    SessionID session;
    Date timestamp;
    Date observedAt;
    std::vector<AgentEvent> list{};

    template <class Case>
    void add(Case kindCase) {
        add(session, std::move(kindCase));
    }
    template <class Case>
    void add(const SessionID& on, Case kindCase) {
        AgentEvent event{.session = on, .timestamp = timestamp, .observedAt = observedAt};
        if constexpr (std::is_same_v<Case, Kind>) {
            event.kind = std::move(kindCase);
        } else {
            event.kind.value = std::move(kindCase);
        }
        list.push_back(std::move(event));
    }
};

HookNormaliser::HookNormaliser(HarnessID harness, std::shared_ptr<SessionBook> book,
                               Surroundings surroundings)
    : harness_(std::move(harness)), book_(std::move(book)), surroundings_(std::move(surroundings)) {
    // The clock is used without a test from here on, so it must be set.
    if (!surroundings_.clock) surroundings_.clock = Clock::system();
}

std::string HookNormaliser::nativeIdentifier(const hooks::HookPayload& payload) {
    const std::string& name = payload.hookEventName;
    // Hooks fired inside a subagent carry the lead's session identifier and belong to the child.
    // The subagent's start and stop stay with the lead, whose row they change; events for the
    // child are added there explicitly.
    if (isValidChild(payload) && name != "SubagentStart" && name != "SubagentStop") return *payload.agentID;
    return payload.sessionID;
}

std::string HookNormaliser::currentDirectory() const {
    if (surroundings_.currentDirectory) return surroundings_.currentDirectory();
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    // An unreadable directory becomes "/" instead of an exception, so a hook is still reported.
    return error ? std::string("/") : path.string();
}

std::vector<AgentEvent> HookNormaliser::normalise(const hooks::HookPayload& payload, Date eventTime,
                                                  const std::optional<std::string>& heldCorrelationID,
                                                  Delivery delivery,
                                                  const std::optional<std::string>& spoolRecordID) {
    const std::string native = nativeIdentifier(payload);
    // A child's hook is noted with its lead only. Its transcript path is not recorded as the
    // root's from here.
    if (isValidChild(payload)) {
        book_->noteChild(*payload.agentID, payload.sessionID);
    } else if (payload.transcriptPath && !payload.transcriptPath->empty()) {
        book_->noteRootTranscript(payload.sessionID, *payload.transcriptPath);
    }
    // The hook that ends a session is left out, since its row is about to have the book forget
    // that session.
    if (payload.hookEventName != "SessionEnd") book_->rememberRoot(payload.sessionID);
    std::string correlationKey = payload.correlationKey();
    // The key becomes part of the request's identifier. A held request uses the correlation
    // identifier it is held under; a spooled one that names no call uses its record's identifier;
    // otherwise the payload's own key stands.
    if (heldCorrelationID) {
        correlationKey = *heldCorrelationID;
    } else if (spoolRecordID && !payload.toolCallID()) {
        correlationKey = *spoolRecordID;
    }

    Events events{.session = SessionID{harness_, native},
                  .timestamp = eventTime,
                  .observedAt = surroundings_.clock->now()};
    // `markKnown` must come first in this test. On SessionStart the session is then marked
    // although the row announces it; with the operands swapped it would stay unmarked, and the
    // next hook would announce it a second time. For any other first hook, the start is added
    // here, ahead of that hook's own events.
    if (book_->markKnown(native) && payload.hookEventName != "SessionStart") {
        events.add(Kind::SessionStarted{SessionFacts::sessionInfo(payload, events.session, false,
                                                                  events.observedAt, currentDirectory())});
    }
    // The row goes first so that a session's start comes before its title, telemetry and output.
    appendRow(events, payload, native, correlationKey, heldCorrelationID.has_value(), delivery);
    appendTitle(events, payload, native);
    appendTranscriptTelemetry(events, payload, native);
    appendOutput(events, payload, native);
    return std::move(events.list);
}

std::vector<AgentEvent> HookNormaliser::normalise(const hooks::HookEnvelope& envelope) {
    // Without a held correlation identifier, a permission request from an envelope is reported as
    // not answerable. The event identifier serves as the spool record's.
    return delivered(
        normalise(envelope.payload, envelope.receivedAt, std::nullopt, envelope.delivery, envelope.eventID),
        envelope.payload, envelope.delivery);
}

std::vector<AgentEvent> HookNormaliser::normalise(const hooks::HookRequest& request) {
    // A request is live and held, so its correlation identifier is what makes the resulting prompt
    // answerable.
    return delivered(normalise(request.payload, request.receivedAt, request.correlationID, Delivery::live),
                     request.payload, Delivery::live);
}

std::vector<AgentEvent> HookNormaliser::delivered(std::vector<AgentEvent> events,
                                                  const hooks::HookPayload& payload,
                                                  Delivery delivery) const {
    if (events.empty()) return events;
    // The host is looked up once for the list, and not at all when there is nothing to report.
    const std::optional<SessionHost> host = payload.sessionHost(surroundings_.hostLookup);
    const Date now = surroundings_.clock->now();
    for (AgentEvent& event : events) event = event.relayed(payload.hookEventName, delivery, now, host);
    return events;
}

void HookNormaliser::appendRow(Events& events, const hooks::HookPayload& payload, const std::string& native,
                               const std::string& correlationKey, bool held, Delivery delivery) {
    const std::string& name = payload.hookEventName;
    if (name == "SessionStart") {
        // After a compaction the same session goes on, so this start is reported as the
        // compaction's end and not as a new session.
        if (payload.source == "compact") {
            events.add(Kind::ContextCompactionFinished{});
            return;
        }
        // Only "startup" and "clear" pass true below; any other source, or none, passes false.
        const std::string source = payload.source.value_or("");
        events.add(Kind::SessionStarted{SessionFacts::sessionInfo(payload, events.session,
                                                                  source == "startup" || source == "clear",
                                                                  events.observedAt, currentDirectory())});
    } else if (name == "SessionEnd") {
        // Open requests are settled while the book still knows them, then the session is
        // forgotten, and its end is told last, so no request is left open behind an ended session.
        appendSessionSettlement(events, native);
        forgetSession(native);
        events.add(Kind::SessionEnded{EndReason{EndReason::Finished{}}});
    } else if (name == "UserPromptSubmit") {
        // A task notification arrives as a prompt but comes from no person, so it neither starts a
        // turn nor shows that a pending call was refused.
        if (isTaskNotification(payload.prompt)) {
            events.add(unknown("UserPromptSubmit", "task notification, not a user turn"));
        } else {
            appendRefusedCall(events, native);
            events.add(Kind::TurnStarted{});
        }
    } else if (name == "PreCompact") {
        events.add(Kind::ContextCompactionStarted{
            ContextCompaction{.trigger = compactionTrigger(payload.trigger), .startedAt = events.timestamp}});
    } else if (name == "PostCompact") {
        events.add(Kind::ContextCompactionFinished{});
    } else if (name == "CwdChanged") {
        const std::optional<sys::Url> directory =
            payload.cwd ? SessionFacts::directoryURL(*payload.cwd, currentDirectory()) : std::nullopt;
        if (directory) {
            events.add(Kind::MovedDirectory{*directory, repositoryRoot(*directory)});
        } else {
            events.add(unknown("CwdChanged", "CwdChanged carried no cwd"));
        }
    } else if (name == "PreToolUse") {
        // A new call while an earlier one still waits for its answer suggests a refusal, which no
        // hook tells. It is looked up before this call enters the book and told before this call's
        // start.
        appendRefusedCall(events, native);
        ToolCall call = ToolClassification::toolCall(payload);
        const std::optional<std::string> callID = call.callID;
        if (const std::optional<SessionBook::ToolCallMatch> match = toolCallMatch(payload, native);
            match && callID)
            book_->noteCallAnnounced(*match, *callID);
        book_->noteCallStarted(native, call);
        if (call.activity == Activity::conferring && call.summary && !sys::trimmed(*call.summary).empty())
            book_->noteSubagentTask(native, sys::trimmed(*call.summary));
        events.add(Kind::ToolCallStarted{std::move(call)});
        // On replay the prompt may have been answered long ago, so the transcript is asked at
        // once.
        if (delivery == Delivery::replayed && callID && payload.toolName)
            appendRecordedAnswer(events, payload, native, *payload.toolName, *callID);
    } else if (name == "PostToolUse") {
        // The grant and the settlement are both told before the finish, so the request is resolved
        // by the time the call ends.
        appendGrantedCall(events, native, payload.toolCallID());
        book_->noteCallEnded(native, payload.toolCallID());
        appendToolSettlement(events, payload, native, true);
        ToolCall call = ToolClassification::toolCall(payload);
        if (const std::optional<std::string> agent = launchedSubagent(payload);
            agent && call.activity == Activity::conferring) {
            // The result only says that the subagent is running. The finish is withheld and stored
            // with the lead until SubagentStop takes it out again.
            book_->noteSubagentLaunched(*agent, {.lead = native, .call = std::move(call)});
        } else {
            events.add(Kind::ToolCallFinished{std::move(call), ToolOutcome{ToolOutcome::Succeeded{}}});
        }
    } else if (name == "PostToolUseFailure") {
        appendGrantedCall(events, native, payload.toolCallID());
        book_->noteCallEnded(native, payload.toolCallID());
        // Settled as approved although the call failed: it ran, so its request had been granted.
        appendToolSettlement(events, payload, native, true);
        ToolOutcome outcome{ToolOutcome::Cancelled{}};
        // An interrupted call counts as cancelled, whatever error text comes with it. Otherwise
        // the error text is preferred, then a non-empty message, then a fixed phrase.
        if (payload.isInterrupt != true) {
            const std::optional<std::string> text =
                payload.errorText() ? payload.errorText() : nonEmpty(payload.message);
            outcome = ToolOutcome{ToolOutcome::Failed{text.value_or("tool call failed")}};
        }
        events.add(Kind::ToolCallFinished{ToolClassification::toolCall(payload), std::move(outcome)});
    } else if (name == "PermissionRequest") {
        appendPermissionRequest(events, payload, native, correlationKey, held, delivery);
    } else if (name == "PermissionDenied") {
        book_->noteCallEnded(native, payload.toolCallID());
        // The denial resolves the request first; the call's finish follows below.
        appendToolSettlement(events, payload, native, false);
        // Nothing more comes of a refused call, so its refusal is its end.
        const std::optional<std::string> reason = nonEmpty(payload.reason);
        events.add(Kind::ToolCallFinished{
            ToolClassification::toolCall(payload),
            ToolOutcome{ToolOutcome::Failed{reason ? "denied: " + *reason : "denied"}}});
    } else if (name == "Stop") {
        appendRefusedCall(events, native);
        appendSessionSettlement(events, native);
        // An active stop hook means the agent was sent on by an earlier stop, so what it says now
        // is the handoff and takes the place of the ordinary turn end.
        if (payload.stopHookActive == true) {
            appendHandoffSettlement(events, payload, native);
        } else {
            events.add(Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}});
        }
    } else if (name == "StopFailure") {
        appendSessionSettlement(events, native);
        events.add(Kind::Errored{ErrorReport{.summary = stopFailureSummary(payload)}});
    } else if (name == "SubagentStart") {
        appendSubagentStart(events, payload, delivery);
    } else if (name == "SubagentStop") {
        appendSubagentStop(events, payload);
    } else if (name == "StatusLine") {
        appendStatusLine(events, payload, native);
    } else {
        // A hook with no row here is still reported, with its name and message, instead of
        // vanishing.
        events.add(unknown(name, "no normalised event corresponds to this hook", payload.message));
    }
}

void HookNormaliser::appendPermissionRequest(Events& events, const hooks::HookPayload& payload,
                                             const std::string& native, const std::string& correlationKey,
                                             bool held, Delivery delivery) {
    // Settling a session takes requests by the prefix `native + ":"`, so this form must stay.
    // Session "s1" with key "k7" gives "s1:k7"; the colon keeps "s1" from also taking the requests
    // of "s10".
    const std::string id = native + ":" + correlationKey;
    const SessionLocation location = SessionFacts::sessionLocation(
        payload, payload.sessionHost(surroundings_.hostLookup), currentDirectory());
    // A held request is found again by its correlation key. One that is not held also gets a match
    // by tool and input, which its ending hook can look up.
    const std::optional<SessionBook::ToolCallMatch> spooled =
        held ? std::nullopt : toolCallMatch(payload, native);
    // The relay spools a request it still held when the program quit, after the call's own hooks.
    if (spooled && delivery == Delivery::replayed) {
        // If the transcript already holds the answer, no request is raised, because nothing would
        // come later to close it.
        if (const std::optional<std::string> callID = book_->announcedCall(*spooled);
            callID && appendRecordedAnswer(events, payload, native, spooled->toolName, *callID))
            return;
    }
    // Questions that cannot be read fall through to the approval below, so the owner still sees
    // that the session is waiting.
    if (payload.toolName == "AskUserQuestion") {
        if (std::optional<std::vector<InputRequest::Question>> questions =
                hooks::askUserQuestions(payload.toolInput)) {
            const InputRequestID requestID{id};
            book_->recordQuestion(correlationKey, requestID, payload.toolInput.value_or(hooks::JSONObject{}),
                                  spooled);
            const Date askedAt =
                book_->noteCallAsked(native, *payload.toolName, PendingRequestID{requestID}, events.timestamp,
                                     SessionFacts::sessionTranscriptPath(payload, native));
            InputRequest request{.id = requestID,
                                 .session = events.session,
                                 .questions = std::move(*questions),
                                 .requestedAt = askedAt,
                                 .whereToGo = location,
                                 .answerable = held,
                                 .blocking = true};
            // The book gets a copy; this must happen before the request is moved into the event.
            if (held) book_->noteHeld(correlationKey, PendingRequest{request});
            events.add(Kind::InputRequested{std::move(request)});
            return;
        }
    }
    const ApprovalID approvalID{id};
    book_->recordApproval(correlationKey, approvalID, spooled);
    // Without a tool name there is no call to note as asked, and the hook's own time serves as the
    // time of asking.
    const Date askedAt =
        payload.toolName
            ? book_->noteCallAsked(native, *payload.toolName, PendingRequestID{approvalID}, events.timestamp,
                                   SessionFacts::sessionTranscriptPath(payload, native))
            : events.timestamp;
    ToolClassification::ApprovalFields fields = ToolClassification::approvalFields(payload);
    ApprovalRequest request = ApprovalRequest::make({.id = approvalID,
                                                     .session = events.session,
                                                     .operation = std::move(fields.operation),
                                                     .toolName = std::move(fields.toolName),
                                                     .shellCommand = std::move(fields.shellCommand),
                                                     .summary = std::move(fields.summary),
                                                     .filePaths = std::move(fields.filePaths),
                                                     .proposedChanges = std::move(fields.proposedChanges),
                                                     .requestedAt = askedAt,
                                                     .whereToGo = location,
                                                     .answerable = held});
    // As with questions, the copy for the book is made before the event takes the request.
    if (held) book_->noteHeld(correlationKey, PendingRequest{request});
    events.add(Kind::Blocked{std::move(request)});
}

void HookNormaliser::appendSubagentStart(Events& events, const hooks::HookPayload& payload,
                                         Delivery delivery) {
    if (isValidChild(payload)) {
        // Marks the child so that its next hook does not announce it again through the shared
        // step.
        book_->markKnown(*payload.agentID);
        const SessionID child{harness_, *payload.agentID};
        SessionInfo info;
        info.id = child;
        info.workingDirectory = SessionFacts::workingDirectory(payload, currentDirectory());
        info.repositoryRoot = repositoryRoot(info.workingDirectory);
        info.startedAt = events.timestamp;
        info.displayHint = payload.agentType;
        info.parentSessionID = events.session;
        info.startObserved = true;
        // Added to the child's session; the lead is recorded as its parent.
        events.add(child, Kind::SessionStarted{std::move(info)});
        // The task was noted under the lead by the PreToolUse of the conferring call. Taking it
        // removes it, so the next subagent does not get the same title.
        if (std::optional<std::string> task = book_->takeSubagentTask(payload.sessionID);
            task && book_->titleChanged(*payload.agentID, *task))
            events.add(child, Kind::SessionTitled{std::move(*task)});
        // A replayed start opens no turn, since the subagent may have finished in the meantime.
        if (delivery == Delivery::live) events.add(child, Kind::TurnStarted{});
    }
    // The lead's own call that starts the subagent stands for it, named by its task, also once it
    // returned from launching it in the background; a second call would list the one subagent twice.
    const bool launched = payload.agentID && book_->launchedInBackground(*payload.agentID);
    if (!launched && !book_->confers(payload.sessionID)) events.add(Kind::ToolCallStarted{subagentCall()});
}

void HookNormaliser::appendSubagentStop(Events& events, const hooks::HookPayload& payload) {
    if (!isValidChild(payload)) return;
    const std::string& agent = *payload.agentID;
    const SessionID child{harness_, agent};
    // The child's open requests are settled first, under the same prefix rule as a session's, so
    // they close before the child ends.
    const SessionBook::SessionRequests requests = book_->takeSessionRequests(agent + ":");
    for (const ApprovalID& id : requests.approvals) {
        events.add(child, Kind::Unblocked{id, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}}});
    }
    for (const InputRequestID& id : requests.questions) {
        events.add(child, Kind::InputResolved{id, InputResolution{InputResolution::ResolvedElsewhere{}}});
    }
    // The subagent's report, which its parent reads back as the call's result; a stop repeated
    // for a child already ended reports nothing again.
    if (book_->isKnown(agent)) {
        if (std::optional<OutputEntry> report = HookTelemetry::settlementOutput(
                payload, nonEmpty(payload.agentTranscriptPath), events.timestamp, surroundings_.transcripts);
            report && book_->spokenChanged(agent, report->text))
            events.add(child, Kind::Output{std::move(*report)});
    }
    book_->noteSubagentStopped(agent, nonEmpty(payload.lastAssistantMessage));
    // Whether the child was known is read off the forgetting itself, after the report above has
    // used the same knowledge.
    const bool wasKnown = book_->forgetKnown(agent);
    // The child's session is over; what it last reported would otherwise be kept for good.
    book_->forgetReports(agent);
    events.add(child, Kind::SessionEnded{EndReason{EndReason::Finished{}}});
    // A background launch left the lead's call unfinished, so it is finished now, on the lead
    // stored with it. Otherwise a finish is told only if the child was known and the lead has no
    // conferring call, mirroring the start; without the first test, a repeated stop would finish
    // the call twice.
    if (std::optional<SessionBook::LaunchedSubagent> launched = book_->takeLaunchedSubagent(agent)) {
        events.add(SessionID{harness_, launched->lead},
                   Kind::ToolCallFinished{std::move(launched->call), ToolOutcome{ToolOutcome::Succeeded{}}});
    } else if (wasKnown && !book_->confers(payload.sessionID)) {
        events.add(Kind::ToolCallFinished{subagentCall(), ToolOutcome{ToolOutcome::Succeeded{}}});
    }
}

void HookNormaliser::appendToolSettlement(Events& events, const hooks::HookPayload& payload,
                                          const std::string& native, bool approved) {
    // The correlation key is tried first. A request spooled under another key is found by session,
    // tool and input instead.
    std::optional<SessionBook::TakenRequest> taken = book_->takeRequest(payload.correlationKey());
    if (!taken) {
        if (const std::optional<SessionBook::ToolCallMatch> match = toolCallMatch(payload, native))
            taken = book_->takeSpooledRequest(*match);
    }
    // A call that never asked has nothing to settle.
    if (!taken) return;
    if (const auto* approval = std::get_if<ApprovalID>(&*taken)) {
        events.add(Kind::Unblocked{*approval, approved ? ApprovalResolution{ApprovalResolution::Approved{}}
                                                       : ApprovalResolution{ApprovalResolution::Denied{}}});
        return;
    }
    // A question that was not granted was not answered either, so it is closed as resolved
    // elsewhere; questions have no denied outcome here.
    events.add(Kind::InputResolved{std::get<InputRequestID>(*taken),
                                   approved ? InputResolution{InputResolution::Answered{}}
                                            : InputResolution{InputResolution::ResolvedElsewhere{}}});
}

void HookNormaliser::appendRefusedCall(Events& events, const std::string& native) {
    // Each hook runs as a process of its own, so the next call's start can come before the end of
    // a call granted in Claude Code's prompt, which its transcript has already recorded.
    if (const std::optional<SessionBook::AskedCall> asked = book_->askedCallOf(native);
        asked && asked->transcript && surroundings_.transcripts.callAnswer) {
        const std::optional<TranscriptAnswer::Answer> answer =
            surroundings_.transcripts.callAnswer(*asked->transcript, asked->callID);
        // A recorded start turns the suspected refusal into a grant. Returning here keeps the call
        // from being told as refused below.
        if (answer && answer->kind == TranscriptAnswer::Answer::Kind::started) {
            for (Kind& kind : TerminalAnswers::answered(*book_, native, *answer)) events.add(std::move(kind));
            return;
        }
    }
    // Reached when the transcript shows no start, or could not be asked. Taking the call out of
    // the book keeps a later hook from telling the refusal again.
    if (const std::optional<SessionBook::RefusedCall> refused = book_->takeRefusedCall(native)) {
        for (Kind& kind : TerminalAnswers::refusal(*refused)) events.add(std::move(kind));
    }
}

// Returns true when the transcript settles the matter, even if no event is added, and the caller
// then raises no request. False means that no answer is known.
bool HookNormaliser::appendRecordedAnswer(Events& events, const hooks::HookPayload& payload,
                                          const std::string& native, const std::string& toolName,
                                          const std::string& callID) {
    const std::optional<std::string> transcript =
        nonEmpty(SessionFacts::sessionTranscriptPath(payload, native));
    if (!transcript || !surroundings_.transcripts.recordedCall) return false;
    const TranscriptAnswer::Recorded recorded = surroundings_.transcripts.recordedCall(*transcript, callID);
    // Denied from here, the call got no further hook, and its end was told then.
    if (recorded.hookDenial) {
        // The end is added only if the call is still noted as started; taking it makes a second
        // replayed hook for the same call add nothing.
        if (std::optional<ToolCall> call = book_->takeStartedCall(native, toolName))
            events.add(TerminalAnswers::deniedHere(*call, *recorded.hookDenial));
        return true;
    }
    const std::optional<TranscriptAnswer::Answer>& answer = recorded.answer;
    if (!answer) return false;
    if (answer->kind == TranscriptAnswer::Answer::Kind::refused) {
        if (std::optional<ToolCall> call = book_->takeStartedCall(native, toolName)) {
            for (Kind& kind : TerminalAnswers::refusal(SessionBook::RefusedCall{.call = std::move(*call)}))
                events.add(std::move(kind));
            // When the refusal stopped the turn, no hook follows to say so, and the turn's end is
            // added here.
            if (surroundings_.transcripts.refusalStoppedTurn &&
                surroundings_.transcripts.refusalStoppedTurn(*transcript, callID))
                events.add(Kind::TurnEnded{TurnOutcome{TurnOutcome::Aborted{}}});
        }
    }
    // A recorded grant adds nothing, because the call's own end hook tells the rest.
    return true;
}

void HookNormaliser::appendGrantedCall(Events& events, const std::string& native,
                                       const std::optional<std::string>& callID) {
    // Granted in Claude Code's prompt, a call can run before its follower reads the grant, and a
    // held question answered there keeps its hook waiting: the call's end tells the grant.
    if (!callID) return;
    for (Kind& kind : TerminalAnswers::answered(
             *book_, native, TranscriptAnswer::Answer{TranscriptAnswer::Answer::Kind::started, *callID}))
        events.add(std::move(kind));
}

void HookNormaliser::appendSessionSettlement(Events& events, const std::string& native) {
    // The outcome is not known at this point, so approvals and questions alike are closed as
    // resolved elsewhere. Taking them empties the book's list, and a second settlement adds
    // nothing.
    const SessionBook::SessionRequests requests = book_->takeSessionRequests(native + ":");
    for (const ApprovalID& id : requests.approvals) {
        events.add(Kind::Unblocked{id, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}}});
    }
    for (const InputRequestID& id : requests.questions) {
        events.add(Kind::InputResolved{id, InputResolution{InputResolution::ResolvedElsewhere{}}});
    }
}

// For settling without a hook. The events skip `delivered`, so they carry no hook name or host
// from here, and the session itself is not forgotten.
std::vector<AgentEvent> HookNormaliser::settleSession(const std::string& native, Date at) {
    Events events{
        .session = SessionID{harness_, native}, .timestamp = at, .observedAt = surroundings_.clock->now()};
    appendSessionSettlement(events, native);
    return std::move(events.list);
}

void HookNormaliser::forgetSession(const std::string& native) {
    book_->forgetSession(native);
}

void HookNormaliser::appendHandoffSettlement(Events& events, const hooks::HookPayload& payload,
                                             const std::string& native) {
    std::optional<OutputEntry> entry =
        HookTelemetry::settlementOutput(payload, SessionFacts::sessionTranscriptPath(payload, native),
                                        events.timestamp, surroundings_.transcripts);
    if (!entry) {
        events.add(unknown("Stop", "handoff settlement carried no assistant message"));
        return;
    }
    // Set without comparing: the handoff is told even if the same text was reported before, and
    // recording it keeps a later hook from repeating it as ordinary output.
    book_->setSpoken(native, entry->text);
    events.add(Kind::CompletionHandoff{std::move(*entry)});
}

void HookNormaliser::appendStatusLine(Events& events, const hooks::HookPayload& payload,
                                      const std::string& native) {
    // The last telemetry known for the session goes in along with the payload.
    const std::optional<SessionTelemetry> telemetry =
        HookTelemetry::statusLineTelemetry(payload, book_->telemetry(native), events.timestamp);
    if (telemetry) appendTelemetry(events, native, *telemetry);
}

void HookNormaliser::appendTelemetry(Events& events, const std::string& native,
                                     const SessionTelemetry& telemetry) {
    // Several hooks of a turn can yield the same numbers; only a change becomes an event.
    if (book_->telemetryChanged(native, telemetry)) events.add(Kind::Telemetry{telemetry});
}

void HookNormaliser::appendTitle(Events& events, const hooks::HookPayload& payload,
                                 const std::string& native) {
    const std::string& name = payload.hookEventName;
    // The transcript is searched for a title on these three hooks only, which spares the frequent
    // tool hooks a scan.
    if (name != "SessionStart" && name != "UserPromptSubmit" && name != "Stop") return;
    const std::optional<std::string> path = nonEmpty(SessionFacts::sessionTranscriptPath(payload, native));
    std::optional<std::string> title =
        path && surroundings_.transcripts.title ? surroundings_.transcripts.title(*path) : std::nullopt;
    // Until Claude Code titles the session, its first prompt names it.
    if (!title && name == "UserPromptSubmit" && !isTaskNotification(payload.prompt) &&
        !book_->hasTitle(native))
        title = promptTitle(payload.prompt);
    // The generated title replaces the one taken from the prompt when it appears, and an unchanged
    // title is not told again.
    if (title && book_->titleChanged(native, *title)) events.add(Kind::SessionTitled{*title});
}

void HookNormaliser::appendTranscriptTelemetry(Events& events, const hooks::HookPayload& payload,
                                               const std::string& native) {
    const std::string& name = payload.hookEventName;
    // Claude Code names the model and the window on its other hooks too, so a first turn shows
    // them before its end.
    if (name != "StatusLine") appendStatusLine(events, payload, native);
    // A call's start reads them too: what the step wrote before its call's words are followed
    // would otherwise wait for the call to end, and a request can wait for minutes.
    if (name != "UserPromptSubmit" && name != "PreToolUse" && name != "PermissionRequest" &&
        name != "PostToolUse" && name != "Stop")
        return;
    const std::optional<std::string> path = nonEmpty(SessionFacts::sessionTranscriptPath(payload, native));
    if (!path || !surroundings_.transcripts.telemetry) return;
    const std::optional<SessionTelemetry> read = surroundings_.transcripts.telemetry(*path, events.timestamp);
    if (!read) return;
    // The book is read again here, after the status line step above may have stored new values, so
    // the transcript's numbers are combined with the newest telemetry.
    appendTelemetry(events, native, HookTelemetry::transcriptTelemetry(*read, book_->telemetry(native)));
}

void HookNormaliser::appendOutput(Events& events, const hooks::HookPayload& payload,
                                  const std::string& native) {
    const std::string& name = payload.hookEventName;
    const std::optional<std::string> path = nonEmpty(SessionFacts::sessionTranscriptPath(payload, native));
    std::optional<OutputEntry> entry;
    // A stop with an active stop hook is left out, since its row has already told the same words
    // as a handoff.
    if (name == "Stop" && payload.stopHookActive != true) {
        entry = HookTelemetry::settlementOutput(payload, path, events.timestamp, surroundings_.transcripts);
    } else if (name == "PreToolUse" || name == "PostToolUse" || name == "PostToolUseFailure") {
        if (!path || !surroundings_.transcripts.latestOutput) return;
        entry = surroundings_.transcripts.latestOutput(*path, events.timestamp);
    }
    // The start and end of a call often find the same newest line. The first reports its text; the
    // second finds it unchanged and adds nothing.
    if (entry && book_->spokenChanged(native, entry->text)) events.add(Kind::Output{std::move(*entry)});
}

hooks::HookDecision HookNormaliser::stopDecision(const hooks::HookPayload& payload) const {
    const std::optional<CompletionHandoffPolicy> policy = book_->handoffPolicy();
    // This ends the exchange after one round: the first stop is denied with the policy's prompt,
    // the agent goes on, and its next stop arrives with the flag set and is let through.
    if (payload.stopHookActive == true || !policy || !policy->promptForSettlement)
        return hooks::HookDecision::defer();
    const std::string native =
        payload.agentID && !payload.agentID->empty() ? *payload.agentID : payload.sessionID;
    std::optional<std::string> prompt = policy->promptForSettlement(SessionID{harness_, native});
    // Denying the stop is what hands the prompt to the agent. A policy that returns none for this
    // session lets it stop.
    return prompt ? hooks::HookDecision::deny(std::move(prompt)) : hooks::HookDecision::defer();
}

}  // namespace glim::claude
