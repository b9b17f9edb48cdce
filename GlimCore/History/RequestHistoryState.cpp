/*
 * Holds the answered history in memory: addPending takes a request in, complete moves it from
 * pending to completed, and document and snapshot copy the state out for saving and for display.
 * ordered mirrors completed, newest first, so each change to one must reach the other, either in
 * place or through rebuildOrdered. clearedHashes keeps cleared requests from returning by way of
 * addPending, complete or merge. No method here takes a lock.
 */
#include "GlimCore/History/RequestHistoryState.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace glim {
namespace {

constexpr Date distantPast{-std::numeric_limits<double>::infinity()};

Date orDistantPast(const std::optional<Date>& date) {
    return date.value_or(distantPast);
}

std::string orderingText(const RequestRecord::ID& id) {
    return id.session.harness.rawValue + ":" + id.session.native + id.request.description();
}

std::optional<sys::Url> repositoryOf(const PendingRequest& request, const Agent* agent) {
    // With an agent given, the request's own location is not consulted, even if the agent has
    // neither directory.
    if (agent) return agent->info.repositoryRoot ? agent->info.repositoryRoot : agent->info.workingDirectory;
    if (const auto& location = request.whereToGo()) return location->workingDirectory;
    return std::nullopt;
}

bool isCleared(const std::set<std::string>& clearedHashes, const RequestRecord::ID& id) {
    // The emptiness test comes first so that no digest is computed when nothing was cleared.
    return !clearedHashes.empty() && clearedHashes.contains(id.digest());
}

bool hidesValues(const std::optional<RiskClassifier::Assessment>& assessment) {
    if (!assessment || !assessment->fileFindings) return false;
    return std::ranges::any_of(*assessment->fileFindings,
                               [](const RiskClassifier::Finding& finding) { return finding.hidesValues; });
}

}  // namespace

std::string historyHeadline(const PendingRequest& request,
                            const std::optional<RiskClassifier::Assessment>& assessment) {
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval) return "Question";
    // The summary is used only if it does not contain the operation's text and no finding hides
    // values. For operation "rm a", the summary "Run rm a" is passed over and "Approval request"
    // is returned when there are no file paths.
    if (!hidesValues(assessment) && approval->summary && *approval->summary != approval->operation &&
        approval->summary->find(approval->operation) == std::string::npos)
        return *approval->summary;
    return approval->filePaths.empty() ? "Approval request" : "File change approval";
}

bool RequestHistoryState::addPending(const PendingRequest& request, const Agent* agent,
                                     const HarnessIdentity* identity,
                                     const std::optional<RiskClassifier::Assessment>& assessment,
                                     Date observedAt, Delivery delivery) {
    RequestRecord::ID id{request.session(), request.id()};
    if (isCleared(clearedHashes, id) || holds(id)) return false;
    // Marks the request as known only from replay: snapshot shows it, but document leaves it out.
    if (delivery == Delivery::replayed) replayOnly.insert(id);
    const std::string& harnessName = identity ? identity->displayName : id.session.harness.rawValue;
    RequestRecord record = RequestRecord::make(
        id, harnessName, repositoryOf(request, agent), historyHeadline(request, assessment),
        assessment ? std::optional(assessment->risk) : std::nullopt, request.requestedAt(), observedAt);
    // id is moved only now because harnessName may refer to a string inside it, which make still
    // needed.
    pending.emplace(std::move(id), std::move(record));
    return true;
}

bool RequestHistoryState::complete(const RequestRecord::ID& id, const RequestCompletion& completion) {
    if (isCleared(clearedHashes, id)) return false;

    const auto existingEntry = completed.find(id);
    const CompletedRequest* existing = existingEntry == completed.end() ? nullptr : &existingEntry->second;
    if (existing) {
        // An ending reported by the harness may be replaced by one with a more specific route if
        // both agree. Harness with denied followed by another route with declined counts as
        // agreement; harness with denied followed by an approval would not.
        const bool upgrade =
            existing->route == ResolutionRoute::harness && completion.route != ResolutionRoute::harness &&
            completion.route != ResolutionRoute::relinquished &&
            (existing->outcome == completion.outcome ||
             (existing->outcome == RequestOutcome::denied && completion.outcome == RequestOutcome::declined));
        const bool existingRelinquished = existing->outcome == RequestOutcome::relinquished;
        // Any other ending is final, except a relinquished one, which a real outcome may still
        // replace.
        if (!existingRelinquished && !upgrade) return false;
        if (existingRelinquished && completion.outcome == RequestOutcome::relinquished && !upgrade)
            return false;
    }

    RequestRecord record;
    // The waiting record is preferred; without one, a replacement reuses the request inside the
    // existing completion. An id found in neither place is unknown and changes nothing.
    if (auto waiting = pending.extract(id)) {
        record = std::move(waiting.mapped());
    } else if (existing) {
        record = existing->request;
    } else {
        return false;
    }
    replayOnly.erase(id);

    // The request leaves the waiting list, but an ending this launch cannot place is not kept.
    if (completion.delivery == Delivery::replayed && completion.at < record.firstObservedAt) return true;
    // An ending at or before the last clear adds no entry, yet the result is true because the
    // request may just have left pending.
    if (completion.at <= orDistantPast(clearedAt)) return true;

    Date completedAt = completion.at;
    // Replacing a real ending keeps the earlier time: existing 100 and new 105 give 100. A
    // relinquished one at 100 gives way to 105. The next line then keeps the result from falling
    // before blockedAt.
    if (existing && existing->outcome != RequestOutcome::relinquished)
        completedAt = std::min(existing->completedAt, completedAt);
    completedAt = std::max(completedAt, record.blockedAt);

    CompletedRequest entry{
        .request = std::move(record),
        .completedAt = completedAt,
        .outcome = completion.outcome,
        .route = completion.route,
        .ownerStatus = completion.ownerStatus,
        .reasonGiven = completion.reasonGiven,
        .ruleID = completion.ruleID,
    };
    // The old copy must leave ordered first, or the request would be listed twice.
    if (existing) {
        const auto previous =
            std::ranges::find_if(ordered, [&](const CompletedRequest& c) { return c.id() == id; });
        if (previous != ordered.end()) ordered.erase(previous);
    }
    // Finds the first entry that is not newer. In 30, 20, 10 a new 20 goes in before the old 20.
    const auto position = std::ranges::find_if(
        ordered, [&](const CompletedRequest& c) { return !(c.completedAt > entry.completedAt); });
    // Copies entry, so it has to come before the move into completed.
    ordered.insert(position, entry);
    completed.insert_or_assign(id, std::move(entry));

    if (ordered.size() > recordLimit) {
        completed.erase(ordered.back().id());
        ordered.pop_back();
    }
    return true;
}

void RequestHistoryState::clear(Date asOf) {
    // Remembered before the records go, so a late event or an older document cannot bring them
    // back. Waiting requests are left alone.
    for (const auto& [id, record] : completed) clearedHashes.insert(id.digest());
    completed.clear();
    ordered.clear();
    // Moves past the previous clear even if the clock was set back: after a clear at 200, asOf 150
    // gives 200 plus clearStep. OutcomeDocument::merged treats our clear as newer only when its
    // date is strictly later than the one on disk.
    clearedAt = std::max(asOf, orDistantPast(clearedAt).advanced(clearStep));
}

void RequestHistoryState::merge(const OutcomeDocument& document, Date now) {
    if (document.clearedAt)
        clearedAt = clearedAt ? std::max(*clearedAt, *document.clearedAt) : document.clearedAt;
    if (document.clearedRequestHashes)
        clearedHashes.insert(document.clearedRequestHashes->begin(), document.clearedRequestHashes->end());

    // Taken after both clears are combined, so the document's records are measured against the
    // later one. Where memory already holds an id, its version wins.
    const Date floor = orDistantPast(clearedAt);
    for (const CompletedRequest& record : document.records) {
        // Also skipped when it waits in memory: an id is never both waiting and completed.
        if (!(record.completedAt > floor) || holds(record.id()) || isCleared(clearedHashes, record.id()))
            continue;
        completed.emplace(record.id(), record);
    }
    for (const RequestRecord& record : document.pending) {
        if (holds(record.id) || isCleared(clearedHashes, record.id)) continue;
        pending.emplace(record.id, record);
    }
    // Needed before prune, which reads ordered to choose the newest records.
    rebuildOrdered();
    prune(now);
}

bool RequestHistoryState::prune(Date now) {
    const std::size_t pendingCount = pending.size();
    const std::size_t completedCount = completed.size();
    const std::size_t hashCount = clearedHashes.size();
    const Date cutOff = now.advanced(-retentionSeconds);

    if (clearedAt && *clearedAt < cutOff) clearedHashes.clear();
    std::erase_if(pending, [&](const auto& entry) { return entry.second.blockedAt < cutOff; });
    // Follows the erasure above, so no replay mark outlives its waiting request.
    std::erase_if(replayOnly, [&](const RequestRecord::ID& id) { return !pending.contains(id); });
    std::erase_if(completed, [&](const auto& entry) { return entry.second.completedAt < cutOff; });
    if (completed.size() > recordLimit) {
        std::set<RequestRecord::ID> newest;
        // ordered may still list records just dropped for age, but these are the oldest and sit at
        // the end. As more than recordLimit remain in completed, the first recordLimit entries are
        // all still held.
        for (const CompletedRequest& record : ordered) {
            if (newest.size() == recordLimit) break;
            newest.insert(record.id());
        }
        std::erase_if(completed, [&](const auto& entry) { return !newest.contains(entry.first); });
    }

    // Comparing sizes is enough, since this method only removes.
    if (pending.size() == pendingCount && completed.size() == completedCount &&
        clearedHashes.size() == hashCount)
        return false;
    rebuildOrdered();
    return true;
}

void RequestHistoryState::rebuildOrdered() {
    std::vector<std::pair<std::string, const CompletedRequest*>> keyed;
    keyed.reserve(completed.size());
    // The text is built once per record rather than in every comparison. The pointers stay valid
    // because completed is not changed before the copies are made.
    for (const auto& [id, record] : completed) keyed.emplace_back(orderingText(id), &record);
    std::ranges::sort(keyed, [](const auto& a, const auto& b) {
        if (a.second->completedAt != b.second->completedAt)
            return a.second->completedAt > b.second->completedAt;
        return a.first < b.first;
    });
    std::deque<CompletedRequest> sorted;
    for (const auto& [text, record] : keyed) sorted.push_back(*record);
    ordered = std::move(sorted);
}

OutcomeDocument RequestHistoryState::document() const {
    std::vector<RequestRecord> waiting;
    for (const auto& [id, record] : pending) {
        // Skips requests known only from replay, which snapshot does include.
        if (!replayOnly.contains(id)) waiting.push_back(record);
    }
    return OutcomeDocument::make({ordered.begin(), ordered.end()}, std::move(waiting), clearedAt,
                                 std::vector<std::string>(clearedHashes.begin(), clearedHashes.end()));
}

OutcomeHistorySnapshot RequestHistoryState::snapshot() const {
    OutcomeHistorySnapshot snapshot{
        .records = {ordered.begin(), ordered.end()}, .pending = {}, .persistenceError = persistenceError};
    snapshot.pending.reserve(pending.size());
    for (const auto& [id, record] : pending) snapshot.pending.push_back(record);
    return snapshot;
}

}  // namespace glim
