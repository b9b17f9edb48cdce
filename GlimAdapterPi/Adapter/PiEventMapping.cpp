/*
 * Turns one hook item at a time into agent events. Observed and requested items go through the
 * payload mapper, which dispatches on the event name, and are then stamped with delivery, time and
 * host; abandoned and malformed items yield their event directly. The shared session book carries
 * state from one item to the next: sessions announced, text last output, approvals held. Order
 * matters within a payload: the session's announcement comes first, and held approvals are settled
 * before the event that ends their call, turn or session.
 */
#include "GlimAdapterPi/Adapter/PiEventMapping.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::pi {
namespace {

using Kind = AgentEventKind;
using Item = hooks::HookSource::Item;

constexpr std::size_t surfaceIdentifierLength = 8;

Kind unknown(std::optional<std::string> nativeKind, std::string reason,
             std::optional<std::string> raw = std::nullopt) {
    return {Kind::Unknown{UnknownEvent::make(std::move(nativeKind), std::move(reason), std::move(raw))}};
}

// Gives nothing for an empty path or one with a NUL, so the caller can try its next fallback. A
// relative path is joined to the current directory first: "src" under "/home/u" becomes
// "/home/u/src".
std::optional<sys::Url> directoryURL(const std::string& path, const std::string& currentDirectory) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    const std::string absolute = path.starts_with('/') ? path : currentDirectory + "/" + path;
    const std::optional<std::string> text = sys::fileURL(sys::standardizePath(absolute));
    return text ? sys::parseUrl(*text) : std::nullopt;
}

// Tries the payload's directory, then the current one, then the root, so that a URL comes back
// even when the payload names an empty or unusable directory.
sys::Url workingDirectory(const hooks::HookPayload& payload, const std::string& currentDirectory) {
    if (payload.cwd) {
        if (std::optional<sys::Url> url = directoryURL(*payload.cwd, currentDirectory)) return *url;
    }
    if (std::optional<sys::Url> url = directoryURL(currentDirectory, "/")) return *url;
    return *sys::parseUrl("file:///");
}

// An absent message equals none of these words and so counts as lost track, like any other text.
// "reload" does not get here: mapPayload returns before asking.
EndReason endReason(const std::optional<std::string>& message) {
    if (message == "quit" || message == "new" || message == "resume" || message == "fork")
        return EndReason{EndReason::UserExited{}};
    return EndReason{EndReason::LostTrack{}};
}

Activity toolActivity(const std::string& name, const std::optional<std::string>& target) {
    if (name == "write" || name == "edit") return Activity::typing;
    // Both calls return the same static vector, which makes the two iterators comparable; a list
    // returned by value would break this test.
    if (std::ranges::find(PiEventMapping::readOnlyTools(), name) != PiEventMapping::readOnlyTools().end())
        return Activity::reading;
    // A shell tool can do anything, so its target text decides the activity; without one it stays
    // unclassified.
    if (name == "bash") return target ? ShellCommand::activity(*target) : Activity::unclassified;
    return Activity::unclassified;
}

std::optional<std::string> commandOf(const hooks::HookPayload& payload) {
    if (payload.toolName != "bash" || !payload.toolInput) return std::nullopt;
    const auto found = payload.toolInput->find("command");
    if (found == payload.toolInput->end()) return std::nullopt;
    // get_ptr gives null when the JSON value is not a string, so a malformed command is treated as
    // absent instead of throwing.
    if (const auto* text = found->second.json.get_ptr<const std::string*>()) return *text;
    return std::nullopt;
}

// Shared by the start and both finish events, so that a call is described the same way each time.
// The tool-use id is preferred as call id, with the payload's own call id as the fallback.
ToolCall toolCall(const hooks::HookPayload& payload) {
    const std::string name = payload.toolName.value_or("unknown");
    const std::optional<std::string> target = payload.toolTarget();
    return ToolCall{.rawName = name,
                    .activity = toolActivity(name, target),
                    .operation = target,
                    .filePaths = payload.toolFilePath(),
                    .callID = payload.toolUseID ? payload.toolUseID : payload.callID,
                    .shellCommand = commandOf(payload),
                    .argumentsFingerprint = payload.toolInputFingerprint(),
                    .failureFingerprint = payload.failureFingerprint};
}

// The native session that begins an approval identifier: its first non-empty piece.
std::string sessionOfApproval(const std::string& identifier) {
    // Empty pieces are skipped: for ":s1:call7" the first colon is at 0, the search resumes at 1
    // and "s1" is returned. Text with nothing but colons, or none at all, gives an empty string.
    std::size_t start = 0;
    while (start < identifier.size()) {
        const std::size_t colon = identifier.find(':', start);
        const std::size_t end = colon == std::string::npos ? identifier.size() : colon;
        if (end > start) return identifier.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

// By the call it asks about, so that a spool record of the call names the request even after the
// launch that held it has quit.
ApprovalID approvalID(const std::string& native, const std::string& call) {
    // sessionOfApproval reads the session back out of this text, and settleCall rebuilds it for
    // requests no longer held, so the format must stay the same in all three places.
    return ApprovalID{native + ":" + call};
}

}  // namespace

// Collects the events of one payload, which all share its session and times: timestamp is the time
// passed in for the payload, observedAt the moment of mapping. native is the bare session id, the
// key used with the book.
struct PiEventMapping::Events {
    SessionID session;
    std::string native;
    Date timestamp;
    Date observedAt;
    std::vector<AgentEvent> list{};

    // Takes either a whole Kind, as unknown() returns, or one of its alternatives, which goes into
    // the variant inside the event's kind.
    template <class Case>
    void add(Case kindCase) {
        AgentEvent event{.session = session, .timestamp = timestamp, .observedAt = observedAt};
        if constexpr (std::is_same_v<Case, Kind>) {
            event.kind = std::move(kindCase);
        } else {
            event.kind.value = std::move(kindCase);
        }
        list.push_back(std::move(event));
    }
};

HarnessID PiEventMapping::harness() {
    return HarnessID{"pi"};
}

const std::vector<std::string>& PiEventMapping::readOnlyTools() {
    static const std::vector<std::string> names{"read", "grep", "find", "ls"};
    return names;
}

PiEventMapping::PiEventMapping(std::shared_ptr<PiSessionBook> book, Surroundings surroundings)
    : book_(std::move(book)), surroundings_(std::move(surroundings)) {
    // A caller may pass a null clock; replacing it here lets the other methods use the clock
    // unchecked.
    if (!surroundings_.clock) surroundings_.clock = Clock::system();
}

std::string PiEventMapping::currentDirectory() const {
    if (surroundings_.currentDirectory) return surroundings_.currentDirectory();
    return sys::currentDirectoryOrRoot();
}

std::vector<AgentEvent> PiEventMapping::events(const Item& item) {
    const Date now = surroundings_.clock->now();
    const auto stamped = [&](std::vector<AgentEvent> events, const hooks::HookPayload& payload,
                             Delivery delivery) {
        const std::optional<SessionHost> host = payload.sessionHost(surroundings_.hostLookup);
        // Must run before gateOutput, which copies the session host from the Blocked event in this
        // list.
        for (AgentEvent& event : events) event = event.relayed(payload.hookEventName, delivery, now, host);
        std::vector<AgentEvent> output = gateOutput(payload, events);
        events.insert(events.end(), std::make_move_iterator(output.begin()),
                      std::make_move_iterator(output.end()));
        return events;
    };
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) {
        const hooks::HookEnvelope& envelope = observed->envelope;
        return stamped(mapPayload(envelope.payload, envelope.receivedAt, std::nullopt), envelope.payload,
                       envelope.delivery);
    }
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) {
        const hooks::HookRequest& request = requested->request;
        // A held settlement is a question, answered by settlementDecision. Mapping it here as well
        // would settle the session's approvals and could end the turn while the answer is still
        // open.
        if (request.payload.hookEventName == "agent_settled") return {};
        return stamped(mapPayload(request.payload, request.receivedAt, request.correlationID),
                       request.payload, Delivery::live);
    }
    if (const auto* abandoned = std::get_if<Item::Abandoned>(&item.value)) {
        // Taking removes the entry, so an approval already settled by another event, or abandoned
        // twice, yields nothing the second time.
        const std::optional<ApprovalID> id = book_->takeByCorrelation(abandoned->correlationID);
        if (!id) return {};
        // The book hands back only the approval id, so the session is recovered from its text:
        // "s1:call7" gives "s1".
        return {
            AgentEvent{.session = SessionID{harness(), sessionOfApproval(id->rawValue)},
                       .kind = {Kind::Unblocked{*id, ApprovalResolution{ApprovalResolution::Relinquished{}}}},
                       .timestamp = now,
                       .observedAt = now}};
    }
    // std::get throws on any other alternative, so a new kind of item needs its own branch above
    // this line.
    const auto& malformed = std::get<Item::Malformed>(item.value);
    return {AgentEvent{.session = SessionID{harness(), "unparsed"},
                       .kind = unknown(std::nullopt, "spool line was not a hook envelope", malformed.line),
                       .timestamp = now,
                       .observedAt = now}};
}

std::vector<AgentEvent> PiEventMapping::mapPayload(const hooks::HookPayload& payload, Date time,
                                                   const std::optional<std::string>& liveCorrelation) {
    const std::string& name = payload.hookEventName;
    Events events{.session = SessionID{harness(), payload.sessionID},
                  .native = payload.sessionID,
                  .timestamp = time,
                  .observedAt = surroundings_.clock->now()};
    // True for the first payload of a session whatever its event, so a session first noticed in
    // the middle of a tool call still gets its start event ahead of the rest.
    if (book_->announce(payload.sessionID)) {
        SessionInfo info;
        info.id = events.session;
        info.workingDirectory = workingDirectory(payload, currentDirectory());
        info.repositoryRoot = repositoryRoot(info.workingDirectory);
        info.startedAt = events.observedAt;
        if (name == "session_start") info.displayHint = payload.message;
        // Without a session id there is nothing to pass to --session, so no resume command is
        // offered.
        if (!payload.sessionID.empty()) {
            info.resume = ResumeInvocation{.executable = "pi",
                                           .arguments = {"--session", payload.sessionID},
                                           .workingDirectory = info.workingDirectory};
        }
        // Tells a start that was witnessed from a session merely noticed: session_start with "new"
        // gives true, session_start with "resume" or a first payload of tool_execution_start gives
        // false.
        info.startObserved =
            name == "session_start" &&
            (payload.message == "startup" || payload.message == "new" || payload.message == "fork");
        events.add(Kind::SessionStarted{std::move(info)});
    }
    if (name == "session_start" || name == "model_select") {
        appendTelemetry(events, payload);
    } else if (name == "session_shutdown") {
        // A reload keeps the session alive: returning here leaves its approvals held and its
        // announcement in place, so the next payload does not start it again.
        if (payload.message == "reload") return std::move(events.list);
        settleSession(events, ApprovalResolution{ApprovalResolution::SessionEnded{}});
        // Once forgotten, a later payload with the same id announces the session anew.
        book_->forget(payload.sessionID);
        events.add(Kind::SessionEnded{endReason(payload.message)});
    } else if (name == "before_agent_start") {
        events.add(Kind::TurnStarted{});
    } else if (name == "session_before_compact") {
        events.add(Kind::ContextCompactionStarted{
            ContextCompaction{.trigger = compactionTrigger(payload.reason ? payload.reason : payload.trigger),
                              .startedAt = time,
                              .willRetry = payload.willRetry}});
    } else if (name == "session_compact") {
        events.add(Kind::ContextCompactionFinished{});
        appendTelemetry(events, payload);
    } else if (name == "agent_settled") {
        appendSettlement(events, payload);
    } else if (name == "tool_execution_start") {
        // Text written before the call is output first, so that the events keep the order in which
        // things were said and done.
        appendSpoken(events, PiSessionUsage::finalReply(payload.sessionID, surroundings_.sessionsRoot, time));
        events.add(Kind::ToolCallStarted{toolCall(payload)});
    } else if (name == "tool_execution_end") {
        // A call that ran to its end must have been let through, so an approval still held for it
        // is settled as approved.
        settleCall(events, payload, ApprovalResolution{ApprovalResolution::Approved{}});
        events.add(Kind::ToolCallFinished{toolCall(payload), ToolOutcome{ToolOutcome::Succeeded{}}});
    } else if (name == "tool_execution_failure") {
        // The failure is the tool's, not the permission's: the call did run, so the approval
        // counts as granted here too.
        settleCall(events, payload, ApprovalResolution{ApprovalResolution::Approved{}});
        events.add(Kind::ToolCallFinished{
            toolCall(payload),
            ToolOutcome{ToolOutcome::Failed{payload.message.value_or("tool call failed")}}});
    } else if (name == "permission_request") {
        // Only a held request has a correlation id to answer on. A spooled one becomes an unknown
        // event, since a Blocked event for it would wait for an answer that has no way back.
        if (liveCorrelation) {
            appendApproval(events, payload, *liveCorrelation);
        } else {
            events.add(unknown("permission_request",
                               "a pi permission request reached the spool; only the decision channel carries "
                               "answerable ones",
                               payload.message));
        }
    } else if (name == "permission_denied") {
        // Adds only the Unblocked event, and nothing at all when no approval is held for the call.
        settleCall(events, payload, ApprovalResolution{ApprovalResolution::Denied{}});
    } else if (name == "permission_fallback") {
        // A request cut off when this program quit is no longer held when its record is read back
        // at the next start: it is settled by its id all the same, so its history record ends.
        if (payload.reason == "timeout")
            settleCall(events, payload, ApprovalResolution{ApprovalResolution::TimedOut{}});
        else
            settleCall(events, payload, ApprovalResolution{ApprovalResolution::Relinquished{}},
                       Unheld::settled);
    } else {
        events.add(unknown(name, "no normalised event corresponds to this pi event", payload.message));
    }
    // list is a member, not a local variable, so without the move it would be copied on return.
    return std::move(events.list);
}

// Ends a turn in one of three ways: aborted or failed, with telemetry only; completed, with
// telemetry and the last reply as output; or handed off, where the reply travels in a
// CompletionHandoff and no TurnEnded is added.
void PiEventMapping::appendSettlement(Events& events, const hooks::HookPayload& payload) {
    // Comes first, so that no approval of the session is still pending when the turn's end is
    // reported.
    settleSession(events, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}});
    if (payload.reason == "aborted" || payload.reason == "provider_error") {
        if (payload.reason == "aborted") {
            events.add(Kind::TurnEnded{TurnOutcome{TurnOutcome::Aborted{}}});
        } else {
            events.add(Kind::TurnEnded{
                TurnOutcome{TurnOutcome::Failed{payload.message.value_or("Pi provider request failed")}}});
        }
        appendTelemetry(events, payload);
        return;
    }
    // Set when the settlement follows a stop hook; settlementDecision tests the same flag and then
    // does not prompt again.
    const bool handoff = payload.stopHookActive == true;
    if (!handoff) events.add(Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}});
    appendTelemetry(events, payload);
    std::optional<OutputEntry> entry = PiSessionUsage::latestReply(
        payload.sessionID, surroundings_.sessionsRoot, events.timestamp, PiSessionUsage::replyLimit);
    if (!handoff) {
        appendSpoken(events, entry);
        return;
    }
    if (!entry) {
        events.add(
            unknown("agent_settled", "handoff settlement, but the session log had no assistant message"));
        return;
    }
    // Records the text without asking whether it is new, so that a later appendSpoken does not
    // output the hand-off reply a second time. It has to precede the move of the entry below.
    book_->setSpoken(events.native, entry->text);
    events.add(Kind::CompletionHandoff{std::move(*entry)});
}

// Merges usage read from the session files with what the payload names, the payload winning field
// by field: files with model A and provider P, and a payload with only model B, give B and P. With
// neither source no event is added.
void PiEventMapping::appendTelemetry(Events& events, const hooks::HookPayload& payload) {
    std::optional<SessionTelemetry> usage = PiSessionUsage::telemetry(
        payload.sessionID, surroundings_.sessionsRoot, surroundings_.modelLists, events.timestamp);
    const std::optional<std::string> model = payload.model ? payload.model->id : std::nullopt;
    if (model || payload.provider) {
        SessionTelemetry named = usage.value_or(SessionTelemetry{});
        if (model) named.model = model;
        if (payload.provider) named.provider = payload.provider;
        named.reportedAt = events.timestamp;
        // Set only when the files gave nothing; otherwise the provenance of the file data stays,
        // as most of the record may come from there.
        if (!usage) named.provenance = TelemetryProvenance::reported;
        usage = std::move(named);
    }
    if (usage) events.add(Kind::Telemetry{std::move(*usage)});
}

void PiEventMapping::appendSpoken(Events& events, const std::optional<OutputEntry>& entry) {
    // speak also records the text, so it must run only when there is an entry, and once per
    // output.
    if (entry && book_->speak(events.native, entry->text)) events.add(Kind::Output{*entry});
}

ApprovalRequest PiEventMapping::gateRequest(const hooks::HookPayload& payload, ApprovalID id,
                                            SessionID session, Date requestedAt) const {
    SessionLocation location;
    location.workingDirectory = workingDirectory(payload, currentDirectory());
    location.host = payload.sessionHost(surroundings_.hostLookup);
    // Only the first eight graphemes of the id are shown: "0123456789ab" becomes "pi session
    // 01234567".
    location.surface = "pi session " + sys::prefixGraphemes(payload.sessionID, surfaceIdentifierLength);
    // The most telling description wins: the target, then the tool's description, then its name,
    // and "unknown operation" when all are absent.
    std::optional<std::string> operation = payload.toolTarget();
    if (!operation) operation = payload.toolDescription();
    if (!operation) operation = payload.toolName;
    std::optional<std::string> shell = commandOf(payload);
    // The location above names the session's directory, so a command that runs elsewhere is not
    // passed on as this request's shell command.
    if (!payload.runsInSessionDirectory()) shell.reset();
    return ApprovalRequest::make({.id = std::move(id),
                                  .session = std::move(session),
                                  .operation = operation.value_or("unknown operation"),
                                  .toolName = payload.toolName,
                                  .shellCommand = std::move(shell),
                                  .filePaths = payload.toolFilePath(),
                                  .requestedAt = requestedAt,
                                  .whereToGo = std::move(location),
                                  .answerable = true});
}

// Builds a request just for the classifier: nothing enters the book, and the session id alone
// serves as a placeholder approval id. Any risk other than destructive gives false.
bool PiEventMapping::holds(const hooks::HookPayload& payload, const RiskClassifier& classifier,
                           const AdapterCapabilities& capabilities) const {
    const ApprovalRequest request =
        gateRequest(payload, ApprovalID{payload.sessionID}, SessionID{harness(), payload.sessionID},
                    surroundings_.clock->now());
    return classifier.risk(request, capabilities, std::nullopt, std::nullopt) == OperationRisk::destructive;
}

void PiEventMapping::appendApproval(Events& events, const hooks::HookPayload& payload,
                                    const std::string& correlation) {
    // Without a tool-use id the correlation id completes the approval id. Such an approval cannot
    // be matched by settleCall and stays held until it is abandoned, released or settled with its
    // session.
    const ApprovalID id = approvalID(events.native, payload.toolUseID.value_or(correlation));
    // Held before the Blocked event is returned, so that whoever acts on that event already finds
    // the correlation in the book.
    book_->hold(correlation, {.id = id, .native = events.native, .toolUseID = payload.toolUseID});
    events.add(Kind::Blocked{gateRequest(payload, id, events.session, events.timestamp)});
}

void PiEventMapping::settleCall(Events& events, const hooks::HookPayload& payload,
                                ApprovalResolution resolution, Unheld unheld) {
    // Calls are matched by tool-use id alone, so without one no approval can be picked out.
    if (!payload.toolUseID) return;
    std::optional<ApprovalID> id = book_->takeByCall(events.native, *payload.toolUseID);
    // Rebuilds the id the request had: session "s1" and call "call7" give "s1:call7", which needs
    // no entry in the book.
    if (!id && unheld == Unheld::settled) id = approvalID(events.native, *payload.toolUseID);
    if (id) events.add(Kind::Unblocked{*id, std::move(resolution)});
}

void PiEventMapping::settleSession(Events& events, ApprovalResolution resolution) {
    for (const ApprovalID& id : book_->takeSession(events.native))
        events.add(Kind::Unblocked{id, resolution});
}

std::vector<AgentEvent> PiEventMapping::gateOutput(const hooks::HookPayload& payload,
                                                   const std::vector<AgentEvent>& events) {
    if (payload.hookEventName != "permission_request") return {};
    const auto blocked = std::find_if(events.begin(), events.end(), [](const AgentEvent& event) {
        return std::holds_alternative<Kind::Blocked>(event.kind.value);
    });
    // A permission request that came through the spool was mapped to an unknown event, so it has
    // no Blocked event and brings no output.
    if (blocked == events.end()) return {};
    const Date now = surroundings_.clock->now();
    std::optional<OutputEntry> entry =
        PiSessionUsage::finalReply(payload.sessionID, surroundings_.sessionsRoot, now);
    // Text already output for the session is not repeated when several requests interrupt the same
    // reply.
    if (!entry || !book_->speak(payload.sessionID, entry->text)) return {};
    return {AgentEvent{.session = blocked->session,
                       .kind = {Kind::Output{std::move(*entry)}},
                       .timestamp = now,
                       .observedAt = now,
                       .sessionHost = blocked->sessionHost}};
}

hooks::HookDecision PiEventMapping::settlementDecision(const hooks::HookPayload& payload) const {
    const std::optional<CompletionHandoffPolicy> policy = book_->policy();
    // Deferring on an active stop hook keeps a hand-off from prompting for another one. The policy
    // is a copy, so its callback runs without the book's lock.
    if (payload.stopHookActive == true || !policy || !policy->promptForSettlement)
        return hooks::HookDecision::defer();
    std::optional<std::string> prompt = policy->promptForSettlement(SessionID{harness(), payload.sessionID});
    return prompt ? hooks::HookDecision::deny(std::move(prompt)) : hooks::HookDecision::defer();
}

}  // namespace glim::pi
