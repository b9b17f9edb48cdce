/*
 * Keeps the adapter's shared memory of sessions, approvals, questions, rollout files and tool
 * calls, in maps and sets that one mutex guards. Each method takes the lock once, does its whole
 * lookup or change and returns copies, so no caller holds a reference into the maps, and no method
 * calls another that locks. Many methods come in pairs, where one notes a fact and another takes
 * it out exactly once. An asynchronous question is spread over three maps, which have to be
 * changed together under the same lock.
 */
#include "GlimAdapterCodex/Adapter/CodexBook.hpp"

#include <algorithm>

namespace glim::codex {

namespace {

// Looks up and removes in one step, so that under the lock a value goes to one caller only. The
// value is moved out before the erase, which destroys the entry.
template <class Map, class Key>
std::optional<typename Map::mapped_type> taken(Map& map, const Key& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    typename Map::mapped_type value = std::move(found->second);
    map.erase(found);
    return value;
}

// Returns a copy, because a reference into the map could be changed or erased by another thread
// once the lock is released.
template <class Map, class Key>
std::optional<typename Map::mapped_type> looked(const Map& map, const Key& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// True only for the first note of a session, so of several threads reporting the same one just a
// single caller sees it as new. After forgetKnown it counts as new again.
bool CodexBook::noteKnown(const std::string& native) {
    std::lock_guard lock(mutex_);
    return knownSessions_.insert(native).second;
}

// From here on sessionOfFileEnded is true for rollout files registered to this session. The colon
// in the prefix keeps session "ab" from clearing the entries of "abc".
void CodexBook::forgetKnown(const std::string& native) {
    std::lock_guard lock(mutex_);
    knownSessions_.erase(native);
    // A copy the relay never spooled is not waited for past its session.
    std::erase_if(passedThrough_,
                  [&](const std::string& askedFor) { return askedFor.starts_with(native + ":"); });
}

void CodexBook::noteHookBacked(const std::string& native) {
    std::lock_guard lock(mutex_);
    hookBackedSessions_.insert(native);
}

bool CodexBook::isHookBacked(const std::string& native) const {
    std::lock_guard lock(mutex_);
    return hookBackedSessions_.contains(native);
}

// Files one approval under both its correlation and its id, since forgetApproval starts from the
// correlation and takePendingApprovals ends with ids. The live mark is only ever added here;
// recording the same id again with live false does not remove it.
void CodexBook::recordApproval(const ApprovalID& id, const std::string& correlation, const SessionID& session,
                               Date at, bool live) {
    std::lock_guard lock(mutex_);
    pending_.insert_or_assign(correlation, id);
    correlationByApproval_.insert_or_assign(id, correlation);
    requestedAtByApproval_.insert_or_assign(id, at);
    sessionsByApproval_.insert_or_assign(id, session);
    if (live) liveApprovals_.insert(id);
}

std::optional<std::string> CodexBook::correlation(const ApprovalID& id) const {
    std::lock_guard lock(mutex_);
    return looked(correlationByApproval_, id);
}

void CodexBook::noteAskedFor(const ApprovalID& id, std::string askedFor) {
    std::lock_guard lock(mutex_);
    askedForByApproval_.insert_or_assign(id, std::move(askedFor));
}

// Moves the noted text from the approval to the passed-through set, where takePassedThrough finds
// it later. A second call for the same id returns nothing, as does an approval for which
// noteAskedFor was not called.
std::optional<std::string> CodexBook::notePassedThrough(const ApprovalID& id) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> askedFor = taken(askedForByApproval_, id);
    if (askedFor) passedThrough_.insert(*askedFor);
    return askedFor;
}

// Consumes the entry it finds, so one pass-through accounts for one later copy and the next copy
// is treated as an ordinary one.
bool CodexBook::takePassedThrough(const std::string& askedFor) {
    std::lock_guard lock(mutex_);
    const auto found = passedThrough_.find(askedFor);
    if (found == passedThrough_.end()) return false;
    passedThrough_.erase(found);
    return true;
}

bool CodexBook::isLiveApproval(const ApprovalID& id) const {
    std::lock_guard lock(mutex_);
    return liveApprovals_.contains(id);
}

// Taking the correlation out of pending_ decides who closes the approval: a second call with it
// finds nothing and returns none.
std::optional<CodexBook::Approval> CodexBook::forgetApproval(const std::string& correlation) {
    std::lock_guard lock(mutex_);
    const std::optional<ApprovalID> id = taken(pending_, correlation);
    if (!id) return std::nullopt;
    correlationByApproval_.erase(*id);
    requestedAtByApproval_.erase(*id);
    liveApprovals_.erase(*id);
    askedForByApproval_.erase(*id);
    std::optional<SessionID> session = taken(sessionsByApproval_, *id);
    // A placeholder session stands in when none was recorded, so the caller still gets the
    // approval's id.
    return Approval{*id, session ? *session : SessionID{HarnessID{"codex"}, "unknown"}};
}

// Removes and returns the session's pending approvals, live ones only when asked for. With a
// cutoff, just those requested strictly before it are taken: with a cutoff of 10, a request at 9
// goes and one at 10 stays.
std::vector<ApprovalID> CodexBook::takePendingApprovals(const SessionID& session, std::optional<Date> cutoff,
                                                        bool includeLive) {
    std::lock_guard lock(mutex_);
    std::vector<ApprovalID> selected;
    // Selecting and erasing are separate passes, because erasing from pending_ inside this loop
    // would invalidate the iterator it stands on.
    for (const auto& [correlation, id] : pending_) {
        const auto owner = sessionsByApproval_.find(id);
        if (owner == sessionsByApproval_.end() || owner->second != session) continue;
        if (!includeLive && liveApprovals_.contains(id)) continue;
        if (cutoff) {
            const auto requested = requestedAtByApproval_.find(id);
            // An approval without a recorded time cannot be shown to be older than the cutoff, so
            // it stays.
            if (requested == requestedAtByApproval_.end() || !(requested->second < *cutoff)) continue;
        }
        selected.push_back(id);
    }
    for (const ApprovalID& id : selected) {
        if (const std::optional<std::string> correlation = taken(correlationByApproval_, id))
            pending_.erase(*correlation);
        requestedAtByApproval_.erase(id);
        liveApprovals_.erase(id);
        sessionsByApproval_.erase(id);
    }
    return selected;
}

// Keeps the latest time only, so progress reported out of order cannot move a session back: 12
// followed by 9 stays 12.
void CodexBook::noteProgress(const SessionID& session, Date at) {
    std::lock_guard lock(mutex_);
    const auto [found, inserted] = latestProgressBySession_.try_emplace(session, at);
    if (!inserted && found->second < at) found->second = at;
}

// Strictly later, so progress at the very moment asked about does not count. A session without
// progress gives false.
bool CodexBook::progressedAfter(const SessionID& session, Date at) const {
    std::lock_guard lock(mutex_);
    const auto found = latestProgressBySession_.find(session);
    return found != latestProgressBySession_.end() && found->second > at;
}

// False when the call is already held; the first id then stays in place. A question added here has
// no open indices, which is how isAsyncQuestion tells it from an asynchronous one.
bool CodexBook::addQuestion(const std::string& callID, const InputRequestID& id) {
    std::lock_guard lock(mutex_);
    return pendingInputsByCall_.try_emplace(callID, id).second;
}

bool CodexBook::isAsyncQuestion(const std::string& callID) const {
    std::lock_guard lock(mutex_);
    return asyncQuestionIndicesByCall_.contains(callID);
}

// The call is the key to all three maps: the id found under it leads to the asynchronous entry.
// For a blocking question the two further erases simply find nothing.
std::optional<InputRequestID> CodexBook::removeQuestion(const std::string& callID) {
    std::lock_guard lock(mutex_);
    std::optional<InputRequestID> id = taken(pendingInputsByCall_, callID);
    if (id) {
        asyncQuestionIndicesByCall_.erase(callID);
        asyncQuestions_.erase(*id);
    }
    return id;
}

// Marks one part of an asynchronous question as answered and returns the id only when that was the
// last open part. With parts {0, 1}, answering 0 leaves {1} and returns none, answering 0 again
// changes nothing, and answering 1 closes the question and returns its id.
std::optional<InputRequestID> CodexBook::answerAsyncIndex(const std::string& callID,
                                                          const InputRequestID& expected, std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto pending = pendingInputsByCall_.find(callID);
    const auto indices = asyncQuestionIndicesByCall_.find(callID);
    // The test order matters: erase(index) changes the set, so it runs only once the call is known
    // to belong to the expected question.
    if (pending == pendingInputsByCall_.end() || pending->second != expected ||
        indices == asyncQuestionIndicesByCall_.end() || !indices->second.erase(index))
        return std::nullopt;
    if (!indices->second.empty()) return std::nullopt;
    asyncQuestionIndicesByCall_.erase(indices);
    pendingInputsByCall_.erase(pending);
    asyncQuestions_.erase(expected);
    return expected;
}

// Searches by value because the map is keyed by call; the cost grows with the number of open
// questions.
bool CodexBook::holdsQuestion(const InputRequestID& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [call, held] : pendingInputsByCall_) {
        if (held == id) return true;
    }
    return false;
}

// Finds a session's questions by the prefix of their ids, so it relies on ids that begin with the
// native session and a colon. It closes blocking and asynchronous questions alike.
std::vector<InputRequestID> CodexBook::closeSessionQuestions(const std::string& native) {
    std::lock_guard lock(mutex_);
    std::vector<InputRequestID> closed;
    const std::string prefix = native + ":";
    for (auto entry = pendingInputsByCall_.begin(); entry != pendingInputsByCall_.end();) {
        if (!entry->second.rawValue.starts_with(prefix)) {
            ++entry;
            continue;
        }
        closed.push_back(entry->second);
        // Both erases read from the entry, so they have to come before the entry itself is
        // removed.
        asyncQuestionIndicesByCall_.erase(entry->first);
        asyncQuestions_.erase(entry->second);
        entry = pendingInputsByCall_.erase(entry);
    }
    return closed;
}

// Refuses a call that is already held, whichever kind of question holds it. Otherwise all parts
// start open and without an owner: three questions give the indices {0, 1, 2}.
bool CodexBook::addAsyncQuestion(const std::string& callID, const InputRequest& request,
                                 std::string messageID) {
    {
        std::lock_guard lock(mutex_);
        if (!pendingInputsByCall_.try_emplace(callID, request.id).second) return false;
        std::set<std::size_t> every;
        for (std::size_t index = 0; index < request.questions.size(); ++index) every.insert(index);
        asyncQuestionIndicesByCall_.insert_or_assign(callID, every);
        asyncQuestions_.insert_or_assign(request.id, AsyncQuestion{.callID = callID,
                                                                   .request = request,
                                                                   .displayedIndices = std::move(every),
                                                                   .owner = std::nullopt,
                                                                   .messageID = std::move(messageID)});
    }
    // Notified after the lock is released, so a woken waiter does not at once block on the mutex.
    questionAdded_.notify_all();
    return true;
}

// A copy of the moment. An owner pass can work on it without the lock and hand it back to
// applyOwnerPass, which checks it against what is held by then.
std::map<InputRequestID, AsyncQuestion> CodexBook::asyncQuestions() const {
    std::lock_guard lock(mutex_);
    return asyncQuestions_;
}

bool CodexBook::hasAsyncQuestions() const {
    std::lock_guard lock(mutex_);
    return !asyncQuestions_.empty();
}

// Returns at once when a question is already held. A stop request ends the wait too, and the
// result is then false if there is still none.
bool CodexBook::waitForAsyncQuestion(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    return questionAdded_.wait(lock, stop, [this] { return !asyncQuestions_.empty(); });
}

// Takes the open indices from the per-call map, because answerAsyncIndex shrinks that set without
// touching the copy in the stored question. None when the id belongs to another session or no part
// is open.
std::optional<AsyncQuestion> CodexBook::currentAsyncQuestion(const InputRequest& request) const {
    std::lock_guard lock(mutex_);
    const auto found = asyncQuestions_.find(request.id);
    if (found == asyncQuestions_.end() || found->second.request.session != request.session)
        return std::nullopt;
    const auto indices = asyncQuestionIndicesByCall_.find(found->second.callID);
    if (indices == asyncQuestionIndicesByCall_.end() || indices->second.empty()) return std::nullopt;
    AsyncQuestion current = found->second;
    current.displayedIndices = indices->second;
    return current;
}

// Unlike currentAsyncQuestion, this does not ask whether any part is still open.
bool CodexBook::holdsAsyncQuestion(const InputRequest& request) const {
    std::lock_guard lock(mutex_);
    const auto found = asyncQuestions_.find(request.id);
    return found != asyncQuestions_.end() && found->second.request.session == request.session;
}

// Checks that neither the owner nor the open parts have changed since the reply was prepared. Sets
// are compared whole: a reply made for {0, 1} is out of date once 0 has been answered. A question
// that is not found counts as having no owner.
bool CodexBook::isReplyCurrent(const InputRequestID& id, const std::string& callID,
                               const std::optional<QuestionOwner>& owner,
                               const std::set<std::size_t>& indices) const {
    std::lock_guard lock(mutex_);
    const auto found = asyncQuestions_.find(id);
    const std::optional<QuestionOwner> holder =
        found == asyncQuestions_.end() ? std::nullopt : found->second.owner;
    const auto shown = asyncQuestionIndicesByCall_.find(callID);
    return holder == owner && shown != asyncQuestionIndicesByCall_.end() && shown->second == indices;
}

void CodexBook::forgetAsyncQuestion(const InputRequestID& id, const std::string& callID) {
    std::lock_guard lock(mutex_);
    pendingInputsByCall_.erase(callID);
    asyncQuestionIndicesByCall_.erase(callID);
    asyncQuestions_.erase(id);
}

// Drops only the asynchronous entry. The call stays in pendingInputsByCall_, so holdsQuestion
// remains true, adding the same call again is refused, and removeQuestion can still close it.
bool CodexBook::releaseAsyncQuestion(const InputRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = asyncQuestions_.find(request.id);
    if (found == asyncQuestions_.end() || found->second.request.session != request.session) return false;
    asyncQuestions_.erase(found);
    return true;
}

// True for the first caller only, which keeps two replies to one question from being sent at once.
// That caller has to call endSubmitting on every way out, since applyOwnerPass skips the question
// until then.
bool CodexBook::beginSubmitting(const InputRequestID& id) {
    std::lock_guard lock(mutex_);
    return submitting_.insert(id).second;
}

void CodexBook::endSubmitting(const InputRequestID& id) {
    std::lock_guard lock(mutex_);
    submitting_.erase(id);
}

bool CodexBook::isSubmitting(const InputRequestID& id) const {
    std::lock_guard lock(mutex_);
    return submitting_.contains(id);
}

// Merges the lookups of one owner pass into the book and returns what changed: a change without a
// request means the question was answered, one with a request carries its new visible form.
std::vector<CodexBook::OwnerChange> CodexBook::applyOwnerPass(
    const std::map<InputRequestID, EditorLookup>& lookups,
    const std::map<InputRequestID, AsyncQuestion>& snapshot,
    const std::map<std::string, std::string>& desktopOwners) {
    std::lock_guard lock(mutex_);
    std::vector<OwnerChange> changes;
    for (const auto& [id, lookup] : lookups) {
        const auto found = asyncQuestions_.find(id);
        const auto taken = snapshot.find(id);
        // The lookups were made without the lock, so each result is checked again. A question that
        // has gone, has another message by now or is being submitted keeps its current state until
        // a later pass.
        if (found == asyncQuestions_.end() || taken == snapshot.end() ||
            taken->second.messageID != found->second.messageID || submitting_.contains(id))
            continue;
        AsyncQuestion& current = found->second;
        if (std::holds_alternative<EditorLookup::Answered>(lookup.value)) {
            // current refers into the entry at found, so the two erases that read its callID have
            // to come before that entry goes.
            pendingInputsByCall_.erase(current.callID);
            asyncQuestionIndicesByCall_.erase(current.callID);
            asyncQuestions_.erase(found);
            changes.push_back(OwnerChange{id, std::nullopt});
            continue;
        }
        const auto shown = asyncQuestionIndicesByCall_.find(current.callID);
        // Stays empty unless a branch below finds a holder, so an owner from an earlier pass is
        // dropped when this lookup no longer confirms it.
        std::optional<QuestionOwner> owner;
        if (std::holds_alternative<EditorLookup::Absent>(lookup.value)) {
            if (const auto desktop = desktopOwners.find(current.request.session.native);
                desktop != desktopOwners.end())
                owner = QuestionOwner{QuestionOwner::Desktop{desktop->second}};
        } else if (const auto* pending = std::get_if<EditorLookup::Pending>(&lookup.value)) {
            // An editor may only narrow the open parts. With {1, 2} open, a report of {2} is
            // accepted and becomes the open set, while {0, 2} is refused because 0 is no longer
            // open here, and the question is left without an owner. std::includes needs sorted
            // ranges, which the sets provide.
            if (shown != asyncQuestionIndicesByCall_.end() &&
                std::includes(shown->second.begin(), shown->second.end(), pending->indices.begin(),
                              pending->indices.end())) {
                shown->second = pending->indices;
                owner = QuestionOwner{pending->owner};
            }
        }
        if (shown == asyncQuestionIndicesByCall_.end()) continue;
        // Nothing to report when owner and parts are the same; without this test every pass would
        // announce every question again.
        if (owner == current.owner && current.displayedIndices == shown->second) continue;
        current.displayedIndices = shown->second;
        current.owner = std::move(owner);
        changes.push_back(OwnerChange{id, current.visibleRequest()});
    }
    return changes;
}

void CodexBook::setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    std::lock_guard lock(mutex_);
    handoffPolicy_ = std::move(policy);
}

std::optional<CompletionHandoffPolicy> CodexBook::handoffPolicy() const {
    std::lock_guard lock(mutex_);
    return handoffPolicy_;
}

// Also marks the session as known, so its file does not count as ended until forgetKnown is
// called. Registering a file again replaces its session and location.
void CodexBook::registerRollout(const std::string& file, const std::string& native,
                                SessionLocation location) {
    std::lock_guard lock(mutex_);
    sessionIDsByFile_.insert_or_assign(file, native);
    questionLocationsByFile_.insert_or_assign(file, std::move(location));
    knownSessions_.insert(native);
}

std::map<std::string, std::string> CodexBook::sessionsByFile() const {
    std::lock_guard lock(mutex_);
    return sessionIDsByFile_;
}

std::optional<std::string> CodexBook::sessionOfFile(const std::string& file) const {
    std::lock_guard lock(mutex_);
    return looked(sessionIDsByFile_, file);
}

// False for a file that was never registered: ended means that its session was known here and has
// been forgotten since.
bool CodexBook::sessionOfFileEnded(const std::string& file) const {
    std::lock_guard lock(mutex_);
    const auto session = sessionIDsByFile_.find(file);
    return session != sessionIDsByFile_.end() && !knownSessions_.contains(session->second);
}

std::optional<SessionLocation> CodexBook::questionLocation(const std::string& file) const {
    std::lock_guard lock(mutex_);
    return looked(questionLocationsByFile_, file);
}

// Goes through the files in path order and answers from the first one that belongs to the session,
// even if later files belong to it too.
std::optional<SessionLocation> CodexBook::questionLocationOfSession(const std::string& native) const {
    std::lock_guard lock(mutex_);
    for (const auto& [file, session] : sessionIDsByFile_) {
        if (session == native) return looked(questionLocationsByFile_, file);
    }
    return std::nullopt;
}

void CodexBook::setModel(const std::string& file, Model model) {
    std::lock_guard lock(mutex_);
    modelsByFile_.insert_or_assign(file, std::move(model));
}

// Does not overwrite, so a model given through setModel wins whichever of the two comes first.
void CodexBook::recordModelIfAbsent(const std::string& file, Model model) {
    std::lock_guard lock(mutex_);
    modelsByFile_.try_emplace(file, std::move(model));
}

std::optional<CodexBook::Model> CodexBook::model(const std::string& file) const {
    std::lock_guard lock(mutex_);
    return looked(modelsByFile_, file);
}

// Compares and stores under one lock, so a title is reported as new once. The first title of a
// session counts as a change.
bool CodexBook::titleChanged(const std::string& native, const std::string& title) {
    std::lock_guard lock(mutex_);
    const auto [found, inserted] = titles_.try_emplace(native, title);
    if (inserted) return true;
    if (found->second == title) return false;
    found->second = title;
    return true;
}

// Compares with the last text only: "a", "b", "a" counts as three changes, "a", "a" as one.
bool CodexBook::saidChanged(const std::string& native, const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto [found, inserted] = lastSaid_.try_emplace(native, text);
    if (inserted) return true;
    if (found->second == text) return false;
    found->second = text;
    return true;
}

void CodexBook::noteMessageCall(const std::string& callID) {
    std::lock_guard lock(mutex_);
    messageCalls_.insert(callID);
}

// True once per noted call, as the erase both tests and removes the mark.
bool CodexBook::takeMessageCall(const std::string& callID) {
    std::lock_guard lock(mutex_);
    return messageCalls_.erase(callID) > 0;
}

void CodexBook::recordFailedCall(const std::string& callID, std::string text) {
    std::lock_guard lock(mutex_);
    failedCalls_.insert_or_assign(callID, std::move(text));
}

std::optional<std::string> CodexBook::takeFailedCall(const std::string& callID) {
    std::lock_guard lock(mutex_);
    return taken(failedCalls_, callID);
}

void CodexBook::recordOutcome(const std::string& callID, RecordedOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.insert_or_assign(callID, std::move(outcome));
}

// Hands the outcome over once; what is never taken stays until dropOutcomes clears its file.
std::optional<CodexBook::RecordedOutcome> CodexBook::takeOutcome(const std::string& callID) {
    std::lock_guard lock(mutex_);
    return taken(outcomes_, callID);
}

// Clears everything about calls that is tied to one rollout file. Outcomes and shell calls carry
// the file in their value, running shells in the first half of their key.
void CodexBook::dropOutcomes(const std::string& file) {
    std::lock_guard lock(mutex_);
    std::erase_if(outcomes_, [&](const auto& entry) { return entry.second.file == file; });
    std::erase_if(shellCallsByCall_, [&](const auto& entry) { return entry.second.file == file; });
    std::erase_if(runningShells_, [&](const auto& entry) { return entry.first.first == file; });
}

void CodexBook::noteShellCall(const std::string& file, const std::string& callID, std::string command) {
    std::lock_guard lock(mutex_);
    shellCallsByCall_.insert_or_assign(callID, ShellRun{file, std::move(command)});
}

// The call is taken out whether or not its command still runs, since its output has arrived. Only
// with a session number is the command kept: a call for "make" whose output names session 7 is
// then found by runningShell with the same file and 7.
void CodexBook::shellCallOutput(const std::string& callID, std::optional<std::int64_t> runningSession) {
    std::lock_guard lock(mutex_);
    std::optional<ShellRun> call = taken(shellCallsByCall_, callID);
    if (!call || !runningSession) return;
    // Session numbers are kept per file, so the same number in two rollouts means two shells. A
    // number used again in one file replaces the earlier command.
    runningShells_.insert_or_assign(std::pair(std::move(call->file), *runningSession),
                                    std::move(call->command));
}

std::optional<std::string> CodexBook::runningShell(const std::string& file, std::int64_t session) const {
    std::lock_guard lock(mutex_);
    const auto found = runningShells_.find(std::pair(file, session));
    if (found == runningShells_.end()) return std::nullopt;
    return found->second;
}

void CodexBook::armHandoff(const std::string& file) {
    std::lock_guard lock(mutex_);
    handoffRollouts_.insert(file);
}

// True only if the file was armed, and it disarms in the same step, so one arming leads to one
// hand-off however many callers ask.
bool CodexBook::disarmHandoff(const std::string& file) {
    std::lock_guard lock(mutex_);
    return handoffRollouts_.erase(file) > 0;
}

}  // namespace glim::codex
