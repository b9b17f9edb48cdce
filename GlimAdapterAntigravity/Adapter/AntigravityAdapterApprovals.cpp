/*
 * Answers the hook requests that wait for a decision: tool calls about to run and turns about to
 * end. A tool call is either answered at once or recorded as pending and reported as blocked, and
 * the owner's later decision finds its way back through the correlation ID kept for the approval.
 * Two tables hold the pending calls, one by correlation and one by approval; they are changed
 * together under the adapter's lock, while replies to the source are sent outside it. A turn that
 * ends may be refused with a prompt, and the transcript size noted at that moment marks where the
 * reply to that prompt can begin.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"

#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimAdapterAntigravity/Hooks/AntigravityHookFacts.hpp"
#include "GlimAdapterAntigravity/Hooks/HeldCallRequest.hpp"
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimAdapterAntigravity/Transcripts/WatchTranscript.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Decision/AntigravityHookDialect.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

namespace glim::agy {

namespace {

using Kind = AgentEventKind;
using hooks::HookDecision;

// The reply is searched only in what the continuation wrote, within this much of the end.
constexpr std::uint64_t handoffReplyWindow = 524'288;

// Keeps a missing key apart from one that is present with an empty value.
std::optional<std::string> setting(const AntigravityAdapter::SettingsMap& settings, const char* key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

// Unwraps the values into one plain JSON object for the hold policy. A call without input stays
// without it and does not turn into an empty object.
std::optional<nlohmann::json> plainInput(const std::optional<hooks::JSONObject>& input) {
    if (!input) return std::nullopt;
    nlohmann::json plain = nlohmann::json::object();
    for (const auto& [key, value] : *input) plain[key] = value.json;
    return plain;
}

// No path, no file and a failed lookup all give 0, which as an offset puts the start of the reply
// search at the beginning of the transcript. A failure here therefore does not stop the handoff.
std::uint64_t transcriptSize(const std::optional<std::string>& path) {
    if (!path) return 0;
    try {
        const std::optional<sys::PathInfo> info = sys::lstat(*path);
        return info ? info->size : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// A request leaves here either answered or recorded as pending, so the hook is not left waiting
// with nobody able to reply. The events returned put the session's placement ahead of the blocked
// call that refers to it.
std::vector<AgentEvent> AntigravityAdapter::handlePermissionRequest(const hooks::HookRequest& request) {
    const hooks::HookPayload& payload = request.payload;
    // Calls from the adapter's own runs are let through without an event, so they do not show up
    // as the owner's sessions.
    if (!resolves_ || isOwnRun(payload)) {
        source_->respond(request.correlationID, HookDecision::defer());
        return {};
    }
    // Read anew for each request and without the lock, so a changed scope applies from the next
    // call. Whether approvals can be resolved at all stays as it was at construction.
    const SettingsMap live = liveSettings_();
    const AntigravityHoldPolicy::Call call{.toolName = payload.toolName.value_or(std::string()),
                                           .toolInput = plainInput(payload.toolInput),
                                           .workspacePaths = HeldCallRequest::workspacePaths(payload.native)};
    const AntigravityHoldPolicy::Surroundings surroundings{
        .scope = AntigravityHoldPolicy::Scope::fromSettings(setting(live, "approvalScope"),
                                                            setting(live, "heldTools")),
        .protectedPatterns = capabilities_.protectedFilePathPatterns.value_or(std::vector<std::string>{}),
        .homePath = agyHome_,
        .riskClassifier = riskClassifier_,
        .resolve = AntigravityHoldPolicy::resolvedPath};
    // The reply goes out before the conversation is placed, so a call that is not held does not
    // wait for that work.
    if (!AntigravityHoldPolicy::shouldHold(call, surroundings)) {
        source_->respond(request.correlationID, HookDecision::defer());
        return placeConversation(payload, request.receivedAt).value_or(std::vector<AgentEvent>{});
    }
    // A blocked call needs a session to belong to. Without one the owner could not be asked here,
    // so the call is answered with prompt() instead of staying pending, and an unknown event
    // records why.
    std::optional<std::vector<AgentEvent>> placed = placeConversation(payload, request.receivedAt);
    if (!placed) {
        source_->respond(request.correlationID, HookDecision::prompt());
        return {event(
            payload.sessionID,
            Kind{Kind::Unknown{UnknownEvent::make(
                "PreToolUse", "a held call for a session not yet placed, with no absolute working directory",
                std::nullopt)}},
            request.receivedAt)};
    }
    const ApprovalID approval = HeldCallRequest::approvalID(request);
    const SessionID session{harnessID(), payload.sessionID};
    {
        // Recorded before the blocked event is returned: an answer may come as soon as that event
        // is seen, and it must find its correlation here.
        std::lock_guard lock(mutex_);
        pending_.insert_or_assign(request.correlationID, Pending{approval, session});
        correlationByApproval_.insert_or_assign(approval, request.correlationID);
    }
    const std::optional<SessionHost> host = payload.sessionHost(
        [](std::int32_t processID, std::optional<double> start, const Environment& environment) {
            return hooks::SessionHostCapture::capture(processID, start, environment);
        });
    placed->push_back(event(payload.sessionID, Kind{Kind::Blocked{HeldCallRequest::make(request, host)}},
                            request.receivedAt));
    return std::move(*placed);
}

// Decides whether a finished turn gets one more prompt. Refusing the stop with that prompt as the
// reason is what makes the agent go on; defer() lets the turn end.
void AntigravityAdapter::handleStopRequest(const hooks::HookRequest& request) {
    const hooks::HookPayload& payload = request.payload;
    const std::string& conversation = payload.sessionID;
    // An absent flag counts as false, so only an explicit true marks a turn that an earlier
    // refusal continued.
    const bool continuation = payload.stopHookActive == true;
    std::optional<CompletionHandoffPolicy> policy;
    {
        // A fresh end of turn discards an offset left from before, while a continuation keeps it
        // because its reply is still to be read. The policy is copied so that it can be asked for
        // a prompt without holding the lock.
        std::lock_guard lock(mutex_);
        if (!continuation) handoffRequested_.erase(conversation);
        policy = handoffPolicy_;
    }
    const SessionID session{harnessID(), conversation};
    std::optional<std::string> prompt;
    // A continuation is excluded here, otherwise a refused stop would be followed by another
    // refusal without end. The policy is asked last, only when the rest allows a handoff.
    if (resolves_ && !continuation && !internalRuns_->contains(conversation) &&
        AntigravityHookFacts::completedNormally(payload.native) && policy) {
        prompt = policy->promptForSettlement(session);
    }
    if (!prompt) {
        source_->respond(request.correlationID, HookDecision::defer());
        return;
    }
    // Measured before the reply is sent, since the agent may write as soon as it has the prompt.
    // If the transcript is 12,000 bytes long now, what the continuation adds starts at 12,000.
    const std::uint64_t offset =
        transcriptSize(AntigravityTranscript::transcriptPath(conversation, settings_.dataRoots));
    {
        // Stored before responding too, so that the continuation's own stop cannot arrive ahead of
        // it.
        std::lock_guard lock(mutex_);
        handoffRequested_[conversation] = offset;
    }
    // If the refusal was not delivered, no continuation follows, and the offset must not be taken
    // for one.
    if (!source_->respond(request.correlationID, HookDecision::deny(*prompt))) {
        std::lock_guard lock(mutex_);
        handoffRequested_.erase(conversation);
    }
}

// Removes the call from both tables in one step. Of two threads settling the same call, one gets
// the entry and the other gets nothing.
std::optional<AntigravityAdapter::Pending> AntigravityAdapter::takePending(const std::string& correlationID) {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(correlationID);
    if (found == pending_.end()) return std::nullopt;
    Pending taken = std::move(found->second);
    pending_.erase(found);
    correlationByApproval_.erase(taken.approval);
    return taken;
}

// Hands back the calls a session still has pending. They are collected under the lock and answered
// after it: with three pending calls, two of them from this session, two replies go out, two
// events are returned and one entry remains.
std::vector<AgentEvent> AntigravityAdapter::releaseSessionApprovals(const SessionID& session, Date time) {
    std::vector<std::pair<std::string, ApprovalID>> released;
    {
        std::lock_guard lock(mutex_);
        for (auto entry = pending_.begin(); entry != pending_.end();) {
            if (entry->second.session != session) {
                ++entry;
                continue;
            }
            released.emplace_back(entry->first, entry->second.approval);
            // The approval is read before the entry is erased, as the iterator is invalid
            // afterwards; erase() supplies the next one.
            correlationByApproval_.erase(entry->second.approval);
            entry = pending_.erase(entry);
        }
    }
    std::vector<AgentEvent> events;
    for (const auto& [correlation, approval] : released) {
        // The result is not checked: the entry has already left the tables, so the owner must be
        // told it is unblocked whether or not the reply arrived.
        source_->respond(correlation, HookDecision::prompt());
        events.push_back(event(
            session.native,
            Kind{Kind::Unblocked{approval, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}}}},
            time));
    }
    return events;
}

std::optional<std::string> AntigravityAdapter::handoffReply(const std::string& conversation,
                                                            std::uint64_t offset) const {
    const std::optional<std::string> path =
        AntigravityTranscript::transcriptPath(conversation, settings_.dataRoots);
    if (!path) return std::nullopt;
    return AntigravityTranscript::lastPlannerResponse(*path, offset, handoffReplyWindow);
}

// Nothing is returned for another harness's session or for a conversation the adapter ran itself.
std::optional<WatchLetterRequest> AntigravityAdapter::watchLetterRequest(const SessionID& session,
                                                                         Date completedAt,
                                                                         std::stop_token stopToken) {
    if (session.harness != harnessID() || internalRuns_->contains(session.native)) return std::nullopt;
    const std::optional<std::string> path =
        AntigravityTranscript::transcriptPath(session.native, settings_.dataRoots);
    if (!path) return std::nullopt;
    return WatchTranscript::read(*path, session, completedAt, stopToken);
}

// Returns a copy, so the text stays valid after the lock is released even if the entry is removed
// meanwhile.
std::string AntigravityAdapter::correlationOf(const ApprovalRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = correlationByApproval_.find(request.id);
    if (found == correlationByApproval_.end()) throw AdapterError::requestNoLongerPending(request.id);
    return found->second;
}

// The entry is forgotten only after the source has accepted the reply; a refused reply throws with
// the tables untouched. The lock is not held in between, so another thread may already have
// removed the entry, which takePending() tolerates.
void AntigravityAdapter::respondAndForget(const ApprovalRequest& request, const HookDecision& decision) {
    const std::string correlation = correlationOf(request);
    if (!source_->respond(correlation, decision)) throw AdapterError::requestNoLongerPending(request.id);
    takePending(correlation);
}

void AntigravityAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                         std::stop_token) {
    if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value)) {
        // Called only for its exception: a request that is gone is reported as such before the
        // owner is asked to shorten a reason for nothing. A reason that is too long leaves the
        // call pending, so a shorter one can still be sent.
        correlationOf(request);
        if (!hooks::AntigravityHookDialect::reasonFits(deny->reason))
            throw AdapterError::io(
                "This reason is too long for Antigravity once encoded. Shorten it and send it again.");
        respondAndForget(request, HookDecision::deny(deny->reason));
        return;
    }
    // Whatever is not a Deny is sent as allow, so a new kind of decision needs its own branch
    // above this line.
    respondAndForget(request, HookDecision::allow());
}

// Input requests are turned away first, which leaves an approval for the dereference below.
void AntigravityAdapter::passThrough(const PendingRequest& request, std::stop_token) {
    if (const InputRequest* input = request.inputRequest())
        throw AdapterError::inputNoLongerPending(input->id);
    respondAndForget(*request.approvalRequest(), HookDecision::prompt());
}

// Tells how things stand at this moment; the call may be settled right afterwards, so
// resolveApproval() checks again and can still throw.
bool AntigravityAdapter::canAnswer(const PendingRequest& request) {
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval) return false;
    std::lock_guard lock(mutex_);
    return correlationByApproval_.contains(approval->id);
}

// No input request is ever recorded as pending here, so there is none to decline.
void AntigravityAdapter::declineInput(const InputRequest& request, const std::string&, std::stop_token) {
    throw AdapterError::inputNoLongerPending(request.id);
}

// Takes effect at the next stop request, which copies the policy; one already being handled keeps
// its copy. An empty policy turns handoffs off.
void AntigravityAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    std::lock_guard lock(mutex_);
    handoffPolicy_ = std::move(policy);
}

}  // namespace glim::agy
