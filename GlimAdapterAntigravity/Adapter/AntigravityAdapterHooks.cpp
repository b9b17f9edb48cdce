/*
 * Turns hook items into agent events and answers the hooks that wait for a reply. handleItem sorts
 * items by kind and sends observed and most requested hooks through hookEvents, which ignores
 * internal runs and then asks placeConversation to make sure the session is announced. The first
 * hook with an absolute working directory announces it and releases the transcript events held so
 * far. A Stop hook then either settles a requested handoff or ends the turn. The announcement and
 * handoff maps are shared with other threads and are touched under mutex_.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"

#include "GlimAdapterAntigravity/Hooks/AntigravityHookFacts.hpp"
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"

namespace glim::agy {

namespace {

using Kind = AgentEventKind;
using Item = hooks::HookSource::Item;

constexpr std::string_view permissionRequest = "PermissionRequest";
constexpr std::string_view stopEvent = "Stop";

Kind unknown(std::optional<std::string> nativeKind, std::string reason,
             std::optional<std::string> raw = std::nullopt) {
    return Kind{Kind::Unknown{UnknownEvent::make(std::move(nativeKind), std::move(reason), std::move(raw))}};
}

std::optional<SessionHost> hostOf(const hooks::HookPayload& payload) {
    return payload.sessionHost([](std::int32_t processID, std::optional<double> expectedStart,
                                  const std::map<std::string, std::string>& environment) {
        return hooks::SessionHostCapture::capture(processID, expectedStart, environment);
    });
}

}  // namespace

std::vector<AgentEvent> AntigravityAdapter::handleItem(const hooks::HookSource::Item& item) {
    const auto restamped = [this](std::vector<AgentEvent> events, const hooks::HookPayload& payload,
                                  Delivery delivery) {
        // The host is looked up once for the whole batch. If the payload yields none, each event
        // keeps the host it already had.
        const std::optional<SessionHost> host = hostOf(payload);
        for (AgentEvent& made : events)
            made =
                made.relayed(payload.hookEventName, delivery, clock_->now(), host ? host : made.sessionHost);
        return events;
    };
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) {
        const hooks::HookEnvelope& envelope = observed->envelope;
        return restamped(hookEvents(envelope.payload, envelope.receivedAt), envelope.payload,
                         envelope.delivery);
    }
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) {
        const hooks::HookRequest& request = requested->request;
        // Permission requests leave here before the general path, so they are not given the
        // immediate defer below. Their reply is left to handlePermissionRequest.
        if (request.payload.hookEventName == permissionRequest)
            return restamped(handlePermissionRequest(request), request.payload, Delivery::live);
        if (request.payload.hookEventName == stopEvent) {
            handleStopRequest(request);
        } else {
            // Other requests are deferred before their events are built, so the waiting hook is
            // not held up by the file and lock work in hookEvents.
            source_->respond(request.correlationID, hooks::HookDecision::defer());
        }
        return restamped(hookEvents(request.payload, request.receivedAt), request.payload, Delivery::live);
    }
    if (const auto* abandoned = std::get_if<Item::Abandoned>(&item.value)) {
        const std::optional<Pending> pending = takePending(abandoned->correlationID);
        // With no pending approval under this correlation ID there is nothing to unblock, so no
        // event is made.
        if (!pending) return {};
        return {event(
            pending->session.native,
            Kind{Kind::Unblocked{pending->approval, ApprovalResolution{ApprovalResolution::Relinquished{}}}},
            clock_->now())};
    }
    // This must stay the last case: std::get throws bad_variant_access for any other alternative,
    // so a new item kind needs its own branch above.
    const auto& malformed = std::get<Item::Malformed>(item.value);
    return {event("unparsed", unknown(std::nullopt, "spool line was not a hook envelope", malformed.line),
                  clock_->now())};
}

bool AntigravityAdapter::isOwnRun(const hooks::HookPayload& payload) {
    // A scratch working directory marks the session by its ID. Later hooks without that directory,
    // and the transcript lines of the same conversation, are then recognised through the ID alone.
    if (payload.cwd && internalRuns_->isScratchPath(*payload.cwd)) internalRuns_->insert(payload.sessionID);
    return internalRuns_->contains(payload.sessionID);
}

std::vector<AgentEvent> AntigravityAdapter::hookEvents(const hooks::HookPayload& payload, Date receivedAt) {
    // Comes before placement, so an internal run is never announced as a session by its own hooks.
    if (isOwnRun(payload)) return {};
    const std::string& conversation = payload.sessionID;
    const std::string shortName = AntigravityTranscript::shortText(payload.hookEventName);
    std::optional<std::vector<AgentEvent>> placed = placeConversation(payload, receivedAt);
    // No value means the session could not be placed. An empty list is different: the session was
    // already announced, and handling goes on.
    if (!placed) {
        return {event(
            conversation,
            unknown(shortName, "a hook for a session not yet placed, with no absolute working directory",
                    AntigravityHookFacts::nativeText(payload.native)),
            receivedAt)};
    }
    std::vector<AgentEvent> events = std::move(*placed);
    const auto append = [&events](std::vector<AgentEvent> more) {
        events.insert(events.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    };
    // These two hooks add nothing beyond the placement events.
    if (payload.hookEventName == "SessionStart" || payload.hookEventName == permissionRequest) return events;
    if (payload.hookEventName != stopEvent) {
        events.push_back(event(
            conversation, unknown(shortName, "no normalised event corresponds to this hook"), receivedAt));
        return events;
    }
    const SessionID session{harnessID(), conversation};
    // The order of the two tests matters: claimHandoff uses up the request, so it may only run for
    // a Stop that has the active flag. Otherwise an ordinary Stop would consume the handoff.
    if (payload.stopHookActive == true && claimHandoff(conversation)) {
        append(releaseSessionApprovals(session, receivedAt));
        // The claim and this take lock separately, so the entry could be gone by now; offset 0 is
        // then used.
        const std::uint64_t offset = takeHandoffOffset(conversation).value_or(0);
        // A settled handoff gives CompletionHandoff, or an unknown event if no reply is found, and
        // returns without TurnEnded.
        if (std::optional<std::string> reply = handoffReply(conversation, offset)) {
            events.push_back(event(conversation,
                                   Kind{Kind::CompletionHandoff{OutputEntry::make(
                                       {.kind = OutputEntry::Kind::assistant,
                                        .text = std::move(*reply),
                                        .timestamp = receivedAt,
                                        .isFinal = true,
                                        .maximumLength = OutputEntry::handoffMaximumLength})}},
                                   receivedAt));
        } else {
            events.push_back(event(conversation,
                                   unknown(shortName, "handoff settlement carried no assistant message"),
                                   receivedAt));
        }
        return events;
    }
    // Releasing approvals first puts their events ahead of the end of the turn in the returned
    // list.
    append(releaseSessionApprovals(session, receivedAt));
    if (std::optional<TurnOutcome> outcome = AntigravityHookFacts::turnOutcome(payload.native)) {
        events.push_back(event(conversation, Kind{Kind::TurnEnded{std::move(*outcome)}}, receivedAt));
    } else {
        // The reason becomes part of the event's native kind, after "Stop/"; when the payload
        // gives none, "no reason" takes its place.
        const std::string reason =
            AntigravityHookFacts::terminationReason(payload.native).value_or("no reason");
        events.push_back(event(conversation,
                               unknown("Stop/" + AntigravityTranscript::shortText(reason),
                                       "a turn end whose reason this adapter does not know"),
                               receivedAt));
    }
    return events;
}

// Returns nothing if the conversation is new and has no absolute directory, an empty list if it
// was already announced, and otherwise SessionStarted followed by the held events.
std::optional<std::vector<AgentEvent>> AntigravityAdapter::placeConversation(
    const hooks::HookPayload& payload, Date receivedAt) {
    const std::string& conversation = payload.sessionID;
    const bool absolute = payload.cwd && payload.cwd->starts_with("/");
    // The repository root is found before the lock: it touches the file system.
    const std::optional<sys::Url> directory =
        absolute ? std::optional(fileLocation(*payload.cwd)) : std::nullopt;
    const std::optional<sys::Url> root = directory ? repositoryRoot(*directory) : std::nullopt;
    std::lock_guard lock(mutex_);
    const Date now = clock_->now();
    // Tested before the directory, so a known conversation needs no working directory. Each hook
    // renews the time that reconcileFollowers compares with activeWindowSeconds.
    if (const auto found = announced_.find(conversation); found != announced_.end()) {
        found->second = now;
        return std::vector<AgentEvent>{};
    }
    if (!directory) return std::nullopt;
    // Marking and releasing happen under one lock, the same one that admits transcript events. A
    // line can therefore not be held after the release and left behind.
    announced_[conversation] = now;
    SessionInfo info{.id = SessionID{harnessID(), conversation},
                     .workingDirectory = *directory,
                     .repositoryRoot = root,
                     .startedAt = receivedAt};
    std::vector<AgentEvent> events = {
        event(conversation, Kind{Kind::SessionStarted{std::move(info)}}, receivedAt)};
    if (std::optional<HeldTranscriptEvents::Released> released = held_.release(conversation)) {
        // The loss is reported ahead of the surviving events: 12 dropped events give "held events
        // dropped: 12".
        if (released->dropped > 0) {
            events.push_back(
                event(conversation,
                      unknown("transcript", "held events dropped: " + std::to_string(released->dropped)),
                      receivedAt));
        }
        events.insert(events.end(), std::make_move_iterator(released->events.begin()),
                      std::make_move_iterator(released->events.end()));
    }
    return events;
}

// Moves the offset from requested to taken in one locked step, so a second Stop for the same
// request gets false and is handled as an ordinary turn end.
bool AntigravityAdapter::claimHandoff(const std::string& conversation) {
    std::lock_guard lock(mutex_);
    const auto found = handoffRequested_.find(conversation);
    if (found == handoffRequested_.end()) return false;
    handoffTaken_[conversation] = found->second;
    handoffRequested_.erase(found);
    return true;
}

std::optional<std::uint64_t> AntigravityAdapter::takeHandoffOffset(const std::string& conversation) {
    std::lock_guard lock(mutex_);
    const auto found = handoffTaken_.find(conversation);
    if (found == handoffTaken_.end()) return std::nullopt;
    const std::uint64_t offset = found->second;
    // Removed as it is read, so one stored offset serves one settlement.
    handoffTaken_.erase(found);
    return offset;
}

}  // namespace glim::agy
