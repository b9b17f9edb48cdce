/*
 * Tracks each request in a pair of maps, correlation key to identifier and back, with side tables
 * for spooled, held and let-go keys that are cleared when the request is taken out. Tool calls
 * follow a second track: a started call fills its session's one slot, an asked mark ties a request
 * to that call, and a grant, a refusal, an end or the next start clears the mark. Methods ending
 * in Locked expect the caller to hold the mutex. It is not recursive, so a public method here must
 * use those helpers and not another public method, which would deadlock.
 */
#include "GlimAdapterClaudeCode/Hooks/SessionBook.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace glim::claude {
namespace {

// Returns a copy, so the result stays valid after the caller releases the lock and another thread
// erases the entry.
template <class Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const typename Map::key_type& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// Whether the map holds a different value under the key; stores the new one either way.
bool replaced(std::map<std::string, std::string>& map, const std::string& key, const std::string& value) {
    // try_emplace leaves an existing value alone, so the old one is still there to compare. A
    // first value counts as a change: storing "A", "A", "B" under one key gives true, false, true.
    const auto [found, inserted] = map.try_emplace(key, value);
    if (inserted) return true;
    if (found->second == value) return false;
    found->second = value;
    return true;
}

}  // namespace

// The insert happens under the mutex that waitForRoot tests its condition with, so no wake-up is
// lost. Notifying after the inner scope ends lets a woken thread take the mutex without first
// blocking on this one.
void SessionBook::rememberRoot(const std::string& sessionID) {
    {
        const std::lock_guard lock(mutex_);
        roots_.insert(sessionID);
    }
    rootAdded_.notify_all();
}

bool SessionBook::waitForRoot(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    // The result is the condition itself, so a root already in the set gives true at once, even if
    // the stop was requested before the call.
    return rootAdded_.wait(lock, stop, [this] { return !roots_.empty(); });
}

std::set<std::string> SessionBook::roots() const {
    const std::lock_guard lock(mutex_);
    return roots_;
}

std::vector<std::string> SessionBook::sweepLiveSessions(
    const std::optional<LiveSessionRegistry::Listing>& listing, const std::set<std::string>& busy) {
    const std::lock_guard lock(mutex_);
    // set_difference needs both ranges sorted alike, which std::set provides. With roots {a, b, c}
    // and busy {b}, the sweep is given {a, c}.
    std::set<std::string> judged;
    std::set_difference(roots_.begin(), roots_.end(), busy.begin(), busy.end(),
                        std::inserter(judged, judged.end()));
    return sweep_.update(judged, listing);
}

bool SessionBook::markKnown(const std::string& native) {
    const std::lock_guard lock(mutex_);
    return knownSessions_.insert(native).second;
}

bool SessionBook::forgetKnown(const std::string& native) {
    const std::lock_guard lock(mutex_);
    return knownSessions_.erase(native) > 0;
}

bool SessionBook::isKnown(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    return knownSessions_.contains(native);
}

// Lookups follow a single link, so the root given here must be the topmost session: with b stored
// under a and c under b, c resolves to b and not to a.
void SessionBook::noteChild(const std::string& agentID, const std::string& rootSessionID) {
    const std::lock_guard lock(mutex_);
    rootOfChild_[agentID] = rootSessionID;
}

void SessionBook::noteRootTranscript(const std::string& sessionID, const std::string& transcriptPath) {
    const std::lock_guard lock(mutex_);
    rootTranscripts_[sessionID] = transcriptPath;
}

SessionBook::RootTranscript SessionBook::rootAndTranscript(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    // The root is settled first because the transcript and the title are both filed under it. For
    // a child a1 of s1 the two lookups below use s1; for an unlinked session they use its own
    // identifier.
    RootTranscript result{.root = lookup(rootOfChild_, native).value_or(native)};
    result.transcript = lookup(rootTranscripts_, result.root);
    result.title = lookup(rootTitles_, result.root);
    return result;
}

std::optional<std::string> SessionBook::transcriptForWatch(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    if (rootOfChild_.contains(native)) return std::nullopt;
    return lookup(rootTranscripts_, native);
}

// Both directions are written in one hold of the lock, so no other thread can find the request by
// its key and miss it by its identifier.
void SessionBook::recordApproval(const std::string& correlationKey, const ApprovalID& id,
                                 std::optional<ToolCallMatch> spooled) {
    const std::lock_guard lock(mutex_);
    pending_[correlationKey] = id;
    correlationByApproval_[id] = correlationKey;
    noteSpooledLocked(correlationKey, std::move(spooled));
}

void SessionBook::recordQuestion(const std::string& correlationKey, const InputRequestID& id,
                                 hooks::JSONObject toolInput, std::optional<ToolCallMatch> spooled) {
    const std::lock_guard lock(mutex_);
    pendingInputs_[correlationKey] = id;
    correlationByInput_[id] = correlationKey;
    // The input is kept by identifier, not by correlation key, so each path that removes a
    // question has to erase it separately.
    inputPayloads_[id] = std::move(toolInput);
    noteSpooledLocked(correlationKey, std::move(spooled));
}

std::optional<SessionBook::TakenRequest> SessionBook::takeRequest(const std::string& correlationKey) {
    const std::lock_guard lock(mutex_);
    return takeRequestLocked(correlationKey);
}

std::optional<SessionBook::TakenRequest> SessionBook::takeSpooledRequest(const ToolCallMatch& match) {
    const std::lock_guard lock(mutex_);
    // The map is sorted by key, not by arrival, so the whole of it is scanned for the lowest order
    // number. If keys "a" and "b" both match with orders 5 and 2, "b" is taken.
    const std::string* oldest = nullptr;
    std::uint64_t oldestOrder = 0;
    for (const auto& [key, request] : spooled_) {
        if (request.match != match || (oldest && request.order >= oldestOrder)) continue;
        oldest = &key;
        oldestOrder = request.order;
    }
    if (!oldest) return std::nullopt;
    // The key is copied because `oldest` points into spooled_, and takeRequestLocked erases that
    // very entry before it uses the key again for the other maps.
    return takeRequestLocked(std::string(*oldest));
}

// The counter goes up with each spooled request and is not turned back when one is removed, so
// order numbers keep arrival order. Recording a key again without a match clears its earlier spool
// mark, and takeSpooledRequest no longer finds it.
void SessionBook::noteSpooledLocked(const std::string& correlationKey, std::optional<ToolCallMatch> spooled) {
    if (spooled) {
        spooled_[correlationKey] = SpooledRequest{.order = spooledCount_++, .match = std::move(*spooled)};
    } else {
        spooled_.erase(correlationKey);
    }
}

void SessionBook::forgetHoldLocked(const std::string& correlationKey) {
    held_.erase(correlationKey);
    letGo_.erase(correlationKey);
}

void SessionBook::noteHeld(const std::string& correlationKey, PendingRequest request) {
    const std::lock_guard lock(mutex_);
    held_.insert_or_assign(correlationKey, std::move(request));
}

// Only the held copy leaves. The key stays in the pending maps, so takeRequest can still settle
// the request, while the let-go mark makes waitsHere answer false. A second call for the same key
// finds no held copy and returns nothing.
std::optional<PendingRequest> SessionBook::letGo(const std::string& correlationKey) {
    const std::lock_guard lock(mutex_);
    const auto held = held_.find(correlationKey);
    if (held == held_.end()) return std::nullopt;
    PendingRequest request = std::move(held->second);
    held_.erase(held);
    letGo_.insert(correlationKey);
    // The generic lambda serves whichever kind of request the variant holds, so each kind must
    // have both of these fields.
    std::visit(
        [](auto& value) {
            value.answerable = false;
            value.answeredInTerminal = true;
        },
        request.value);
    return request;
}

// A request that was already taken out has lost its reverse entry, so it gives no key and the
// answer is false, just as for one that was let go.
bool SessionBook::waitsHere(const PendingRequest& request) const {
    const std::lock_guard lock(mutex_);
    std::optional<std::string> key;
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        key = lookup(correlationByApproval_, approval->id);
    } else {
        key = lookup(correlationByInput_, request.inputRequest()->id);
    }
    return key && !letGo_.contains(*key);
}

std::optional<SessionBook::TakenRequest> SessionBook::takeRequestLocked(const std::string& correlationKey) {
    // The side tables are cleared before the search, so a stale spool or hold mark disappears even
    // when no request waits under the key.
    spooled_.erase(correlationKey);
    forgetHoldLocked(correlationKey);
    if (const auto found = pending_.find(correlationKey); found != pending_.end()) {
        // The identifier is copied out before the erase destroys it, since it is still needed to
        // remove the reverse entry and to form the result.
        ApprovalID id = found->second;
        pending_.erase(found);
        correlationByApproval_.erase(id);
        return TakenRequest{std::move(id)};
    }
    if (const auto found = pendingInputs_.find(correlationKey); found != pendingInputs_.end()) {
        InputRequestID id = found->second;
        pendingInputs_.erase(found);
        correlationByInput_.erase(id);
        inputPayloads_.erase(id);
        return TakenRequest{std::move(id)};
    }
    return std::nullopt;
}

// Walks the reverse maps because the prefix applies to identifiers, not to correlation keys. The
// test is on characters alone: "s1" also takes "s10-x", and an empty prefix takes every request,
// so the prefix must end where the session's part of the identifier ends.
SessionBook::SessionRequests SessionBook::takeSessionRequests(const std::string& prefix) {
    const std::lock_guard lock(mutex_);
    SessionRequests taken;
    for (auto entry = correlationByApproval_.begin(); entry != correlationByApproval_.end();) {
        if (!entry->first.rawValue.starts_with(prefix)) {
            ++entry;
            continue;
        }
        taken.approvals.push_back(entry->first);
        // The entry's value is the key for the other tables, so they are cleared before the entry
        // itself goes. Erasing returns the next position, which is why the loop header does not
        // advance.
        pending_.erase(entry->second);
        spooled_.erase(entry->second);
        forgetHoldLocked(entry->second);
        entry = correlationByApproval_.erase(entry);
    }
    for (auto entry = correlationByInput_.begin(); entry != correlationByInput_.end();) {
        if (!entry->first.rawValue.starts_with(prefix)) {
            ++entry;
            continue;
        }
        taken.questions.push_back(entry->first);
        pendingInputs_.erase(entry->second);
        spooled_.erase(entry->second);
        forgetHoldLocked(entry->second);
        inputPayloads_.erase(entry->first);
        entry = correlationByInput_.erase(entry);
    }
    return taken;
}

std::optional<std::string> SessionBook::approvalCorrelation(const ApprovalID& id) const {
    const std::lock_guard lock(mutex_);
    return lookup(correlationByApproval_, id);
}

// Looks in the same order as takeRequestLocked, so the request named here is the one a take under
// this key would remove.
std::optional<PendingRequestID> SessionBook::waitingRequest(const std::string& correlationKey) const {
    const std::lock_guard lock(mutex_);
    if (const std::optional<ApprovalID> approval = lookup(pending_, correlationKey))
        return PendingRequestID{*approval};
    if (const std::optional<InputRequestID> question = lookup(pendingInputs_, correlationKey))
        return PendingRequestID{*question};
    return std::nullopt;
}

std::optional<std::string> SessionBook::questionCorrelation(const InputRequestID& id) const {
    const std::lock_guard lock(mutex_);
    return lookup(correlationByInput_, id);
}

std::optional<hooks::JSONObject> SessionBook::questionPayload(const InputRequestID& id) const {
    const std::lock_guard lock(mutex_);
    return lookup(inputPayloads_, id);
}

// The reverse entry is erased last because `found->second` is the key that the erasures before it
// read; removing it earlier would leave that reference dangling.
void SessionBook::removeApproval(const ApprovalID& id) {
    const std::lock_guard lock(mutex_);
    const auto found = correlationByApproval_.find(id);
    if (found == correlationByApproval_.end()) return;
    pending_.erase(found->second);
    spooled_.erase(found->second);
    forgetHoldLocked(found->second);
    correlationByApproval_.erase(found);
}

void SessionBook::removeQuestion(const InputRequestID& id) {
    const std::lock_guard lock(mutex_);
    const auto found = correlationByInput_.find(id);
    if (found == correlationByInput_.end()) return;
    pendingInputs_.erase(found->second);
    spooled_.erase(found->second);
    forgetHoldLocked(found->second);
    inputPayloads_.erase(id);
    correlationByInput_.erase(found);
}

bool SessionBook::titleChanged(const std::string& native, const std::string& title) {
    const std::lock_guard lock(mutex_);
    // The root's title is filed a second time because forgetReportsLocked clears titles_ but not
    // rootTitles_, and rootAndTranscript reads the latter. A subagent's title is left out, so it
    // cannot pass for a root's.
    if (!rootOfChild_.contains(native)) rootTitles_[native] = title;
    return replaced(titles_, native, title);
}

bool SessionBook::hasTitle(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    return titles_.contains(native);
}

void SessionBook::noteSubagentLaunched(const std::string& agentID, LaunchedSubagent launched) {
    const std::lock_guard lock(mutex_);
    launchedSubagents_.insert_or_assign(agentID, std::move(launched));
}

bool SessionBook::launchedInBackground(const std::string& agentID) const {
    const std::lock_guard lock(mutex_);
    return launchedSubagents_.contains(agentID);
}

// Taking the launch also makes launchedInBackground false for this agent, so a caller that needs
// that answer must ask before taking.
std::optional<SessionBook::LaunchedSubagent> SessionBook::takeLaunchedSubagent(const std::string& agentID) {
    const std::lock_guard lock(mutex_);
    const auto found = launchedSubagents_.find(agentID);
    if (found == launchedSubagents_.end()) return std::nullopt;
    LaunchedSubagent launched = std::move(found->second);
    launchedSubagents_.erase(found);
    return launched;
}

void SessionBook::noteSubagentStopped(const std::string& agentID, std::optional<std::string> report) {
    const std::lock_guard lock(mutex_);
    // The root is resolved now and stored with the stop, because forgetSession drops these entries
    // by root. An agent without a link counts as its own root.
    const std::string root = lookup(rootOfChild_, agentID).value_or(agentID);
    stoppedSubagents_.insert_or_assign(agentID, StoppedSubagent{.root = root, .report = std::move(report)});
}

std::optional<SessionBook::StoppedSubagent> SessionBook::stoppedSubagent(const std::string& agentID) const {
    const std::lock_guard lock(mutex_);
    return lookup(stoppedSubagents_, agentID);
}

void SessionBook::noteSubagentTask(const std::string& native, std::string description) {
    const std::lock_guard lock(mutex_);
    subagentTasks_[native].push_back(std::move(description));
}

// Tasks come out in the order they were noted: after "x" and "y", three calls give "x", "y" and
// nothing. The session's entry is erased with its last task, so finished sessions leave no empty
// lists behind.
std::optional<std::string> SessionBook::takeSubagentTask(const std::string& native) {
    const std::lock_guard lock(mutex_);
    const auto found = subagentTasks_.find(native);
    if (found == subagentTasks_.end() || found->second.empty()) return std::nullopt;
    std::string task = std::move(found->second.front());
    found->second.erase(found->second.begin());
    if (found->second.empty()) subagentTasks_.erase(found);
    return task;
}

bool SessionBook::spokenChanged(const std::string& native, const std::string& text) {
    const std::lock_guard lock(mutex_);
    return replaced(spoken_, native, text);
}

// Stores without reporting a change, so a following spokenChanged with the same text answers
// false.
void SessionBook::setSpoken(const std::string& native, const std::string& text) {
    const std::lock_guard lock(mutex_);
    spoken_[native] = text;
}

std::optional<SessionTelemetry> SessionBook::telemetry(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    return lookup(telemetry_, native);
}

bool SessionBook::telemetryChanged(const std::string& native, const SessionTelemetry& telemetry) {
    const std::lock_guard lock(mutex_);
    const auto [found, inserted] = telemetry_.try_emplace(native, telemetry);
    if (inserted) return true;
    // On equal figures the stored record is left wholly untouched, so whatever hasSameFigures does
    // not compare keeps its earlier value.
    if (found->second.hasSameFigures(telemetry)) return false;
    found->second = telemetry;
    return true;
}

// A session has one slot, so a new start overwrites the open call and drops its asked mark. A
// caller that wants the previous call as refused must call takeRefusedCall first. The request
// behind the mark is not removed here.
void SessionBook::noteCallStarted(const std::string& native, ToolCall call) {
    const std::lock_guard lock(mutex_);
    startedCalls_.insert_or_assign(native, std::move(call));
    askedCalls_.erase(native);
}

Date SessionBook::noteCallAsked(const std::string& native, const std::string& toolName,
                                const PendingRequestID& request, Date at,
                                std::optional<std::string> transcript) {
    const std::lock_guard lock(mutex_);
    const auto found = startedCalls_.find(native);
    // A mark is set only while a call of this tool is open, and the methods that close a call
    // clear the mark too, so each asked mark has a started call beside it. Otherwise nothing is
    // recorded and the caller gets its own date back.
    if (found == startedCalls_.end() || found->second.rawName != toolName) return at;
    const auto [asking, first] = askedCalls_.try_emplace(native, Asking{request, at, std::move(transcript)});
    if (first) return at;
    // Only the request is replaced; the date and the transcript stay those of the first. Asked at
    // 10:00 and again at 10:03, the call is tied to the second request and the result is 10:00.
    asking->second.request = request;
    return asking->second.since;
}

// With the mark gone, takeRefusedCall finds nothing, so a granted call cannot later be taken as
// refused. The started call stays open, and the request stays in the pending maps.
void SessionBook::noteCallGranted(const std::string& native) {
    const std::lock_guard lock(mutex_);
    askedCalls_.erase(native);
}

std::optional<SessionBook::RefusedCall> SessionBook::takeRefusedCall(const std::string& native) {
    const std::lock_guard lock(mutex_);
    return takeRefusedCallLocked(native);
}

std::optional<SessionBook::RefusedCall> SessionBook::takeRefusedCall(const std::string& native,
                                                                     const std::string& callID) {
    const std::lock_guard lock(mutex_);
    const auto found = startedCalls_.find(native);
    // An open call without an identifier does not equal any given one, not even an empty string,
    // so it is left in place.
    if (found == startedCalls_.end() || found->second.callID != callID) return std::nullopt;
    return takeRefusedCallLocked(native);
}

std::optional<PendingRequestID> SessionBook::takeGrantedRequest(const std::string& native,
                                                                const std::string& callID) {
    const std::lock_guard lock(mutex_);
    const auto call = startedCalls_.find(native);
    const auto asking = askedCalls_.find(native);
    if (call == startedCalls_.end() || call->second.callID != callID || asking == askedCalls_.end())
        return std::nullopt;
    // Copied before the mark is erased, since the request lives inside it. The mark goes even when
    // the request was already answered; the result is then empty although the grant was noted.
    const PendingRequestID request = asking->second.request;
    askedCalls_.erase(asking);
    return takeWaitingLocked(request);
}

std::optional<SessionBook::AskedCall> SessionBook::askedCall(const PendingRequestID& request) const {
    const std::lock_guard lock(mutex_);
    // Marks are filed by session, so finding one by request takes a scan. A request that a later
    // one replaced matches nothing.
    for (const auto& [native, asking] : askedCalls_) {
        if (asking.request == request) return askedCallLocked(native, asking);
    }
    return std::nullopt;
}

std::optional<SessionBook::AskedCall> SessionBook::askedCallOf(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    const auto asking = askedCalls_.find(native);
    if (asking == askedCalls_.end()) return std::nullopt;
    return askedCallLocked(native, asking->second);
}

std::optional<SessionBook::AskedCall> SessionBook::askedCallLocked(const std::string& native,
                                                                   const Asking& asking) const {
    const auto call = startedCalls_.find(native);
    // A call announced without an identifier yields nothing, because the result has to name the
    // call.
    if (call == startedCalls_.end() || !call->second.callID) return std::nullopt;
    return AskedCall{.native = native, .callID = *call->second.callID, .transcript = asking.transcript};
}

std::optional<SessionBook::RefusedCall> SessionBook::takeRefusedCallLocked(const std::string& native) {
    const auto asking = askedCalls_.find(native);
    if (asking == askedCalls_.end()) return std::nullopt;
    const PendingRequestID request = asking->second.request;
    askedCalls_.erase(asking);
    const auto found = startedCalls_.find(native);
    if (found == startedCalls_.end()) return std::nullopt;
    // The call is moved out before its slot is erased. The request is filled in only if it was
    // still waiting, so a refused call can come back without one.
    RefusedCall refused{.call = std::move(found->second), .request = takeWaitingLocked(request)};
    startedCalls_.erase(found);
    return refused;
}

// Tells whether this caller is the one that removed the request: one already answered has no
// reverse entry, and the result is empty.
std::optional<PendingRequestID> SessionBook::takeWaitingLocked(const PendingRequestID& request) {
    std::optional<std::string> key;
    if (const auto* approval = std::get_if<ApprovalID>(&request.value)) {
        key = lookup(correlationByApproval_, *approval);
    } else {
        key = lookup(correlationByInput_, std::get<InputRequestID>(request.value));
    }
    if (!key) return std::nullopt;
    takeRequestLocked(*key);
    return request;
}

bool SessionBook::confers(const std::string& native) const {
    const std::lock_guard lock(mutex_);
    const auto found = startedCalls_.find(native);
    return found != startedCalls_.end() && found->second.activity == Activity::conferring;
}

void SessionBook::noteCallEnded(const std::string& native, const std::optional<std::string>& callID) {
    const std::lock_guard lock(mutex_);
    if (const auto open = startedCalls_.find(native); open != startedCalls_.end()) {
        // Only two identifiers that differ keep the call open. With c2 open, an end for c1 changes
        // nothing and c2 keeps its asked mark, while an end that names no call closes c2.
        if (callID && open->second.callID && *open->second.callID != *callID) return;
        startedCalls_.erase(open);
    }
    askedCalls_.erase(native);
}

std::optional<ToolCall> SessionBook::takeStartedCall(const std::string& native, const std::string& toolName) {
    const std::lock_guard lock(mutex_);
    const auto found = startedCalls_.find(native);
    // A different tool name leaves both the call and its asked mark as they were.
    if (found == startedCalls_.end() || found->second.rawName != toolName) return std::nullopt;
    ToolCall call = std::move(found->second);
    startedCalls_.erase(found);
    askedCalls_.erase(native);
    return call;
}

void SessionBook::noteCallAnnounced(const ToolCallMatch& match, std::string callID) {
    const std::lock_guard lock(mutex_);
    std::deque<AnnouncedCall>& calls = announcedCalls_[match.native];
    calls.push_back(AnnouncedCall{.match = match, .callID = std::move(callID)});
    // Trimming after the push keeps the list at the limit: the 65th call pushes out the first.
    if (calls.size() > announcedCallLimit) calls.pop_front();
}

std::optional<std::string> SessionBook::announcedCall(const ToolCallMatch& match) const {
    const std::lock_guard lock(mutex_);
    const auto found = announcedCalls_.find(match.native);
    if (found == announcedCalls_.end()) return std::nullopt;
    // Walks from the newest end, so of two identical calls the later one's identifier is returned.
    // Equality covers the fingerprint as well, and two absent fingerprints count as equal.
    for (auto call = found->second.rbegin(); call != found->second.rend(); ++call)
        if (call->match == match) return call->callID;
    return std::nullopt;
}

// Waiting requests are not touched here; takeSessionRequests removes those by prefix.
void SessionBook::forgetSession(const std::string& native) {
    const std::lock_guard lock(mutex_);
    startedCalls_.erase(native);
    announcedCalls_.erase(native);
    askedCalls_.erase(native);
    subagentTasks_.erase(native);
    // These two maps are keyed by agent, so a session's entries are found by the lead or the root
    // stored in each value.
    std::erase_if(launchedSubagents_, [&](const auto& entry) { return entry.second.lead == native; });
    std::erase_if(stoppedSubagents_, [&](const auto& entry) { return entry.second.root == native; });
    knownSessions_.erase(native);
    roots_.erase(native);
    // Done in the same hold of the lock as the erase from roots_, so sweepLiveSessions cannot run
    // between the two and judge a session that is half forgotten.
    sweep_.forget(native);
    forgetReportsLocked(native);
}

void SessionBook::forgetReports(const std::string& native) {
    const std::lock_guard lock(mutex_);
    forgetReportsLocked(native);
}

void SessionBook::setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    const std::lock_guard lock(mutex_);
    handoffPolicy_ = std::move(policy);
}

std::optional<CompletionHandoffPolicy> SessionBook::handoffPolicy() const {
    const std::lock_guard lock(mutex_);
    return handoffPolicy_;
}

// After this the next title, text or telemetry counts as new: titleChanged answers true even for
// the title the session had before.
void SessionBook::forgetReportsLocked(const std::string& native) {
    titles_.erase(native);
    telemetry_.erase(native);
    spoken_.erase(native);
}

}  // namespace glim::claude
