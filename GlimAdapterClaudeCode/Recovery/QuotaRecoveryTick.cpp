/*
 * Runs one recovery pass over the state document and answers whether pending recovery needs the
 * machine awake. tick() enters lockedTick() through withLockedState(), which first turns failures
 * of idle sessions into jobs and then moves the open jobs forward, sending a prompt when one is
 * due. The same State object passes through all these steps, and dispatch() saves it in the middle
 * of a pass, before and after delivery. Jobs move from waiting to sending to sent, and a later
 * pass settles them by comparing a fresh observation with the markers stored in the job.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/ResetEstimate.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Identity/UUID.hpp"

#include <chrono>

namespace glim::claude {

namespace {

// Reads the monotonic clock, so durations in the trace don't jump when the wall clock is set.
double uptime(const Clock& clock) {
    return std::chrono::duration<double>(clock.monotonic()).count();
}

// The phases advanceJobs() still works on. Uncertain is left out, so a delivery in doubt is not
// picked up again and its prompt is not repeated.
bool isOpen(const std::string& phase) {
    return phase == RecoveryPhase::waiting || phase == RecoveryPhase::needsReset ||
           phase == RecoveryPhase::sending || phase == RecoveryPhase::sent;
}

// Phases in which a prompt may already have reached the session. A new job would replace the old
// one under the same key and could send a second prompt, so discovery leaves these alone even when
// the failure marker differs.
bool blocksAdoption(const std::string& phase) {
    return phase == RecoveryPhase::sending || phase == RecoveryPhase::sent ||
           phase == RecoveryPhase::uncertain;
}

std::string childrenDetail(const std::string& kind, std::size_t children) {
    return kind + " failure; parent will coordinate " + std::to_string(children) + " quota-failed subagents";
}

}  // namespace

// Joins the ids with a comma, so a and b end the prompt as "a, b."; an empty list ends it as "none
// recorded."
std::string QuotaRecovery::recoveryPrompt(const std::vector<std::string>& failedChildren) {
    std::string children;
    for (const std::string& child : failedChildren) children += (children.empty() ? "" : ", ") + child;
    return "GlimAgents automatic recovery, enabled by the owner: the previous turn stopped on a retryable "
           "API or "
           "usage-limit failure. Continue the owner's interrupted task from the current state, following the "
           "existing instructions and permissions. Check completed work before repeating operations. Inspect "
           "your "
           "subagents and resume or re-delegate only work that failed or remains unfinished; do not "
           "duplicate "
           "agents that are still working. If the task is already complete or the owner has asked you to "
           "stop, do "
           "not start new work.\nPreviously observed quota-failed subagents: " +
           (children.empty() ? std::string("none recorded") : children) + ".";
}

void QuotaRecovery::tick(Date now) {
    // Without the recovery directory the pass ends here, before anything is traced.
    if (!sys::lstat(directory_)) return;
    record("tick_started", {{"now", now.unixSeconds()}});
    try {
        if (ownerIsOff()) {
            record("tick_skipped", {{"reason", "owner_off"}});
        } else {
            withLockedState("tick(now:)", [&](State& state) { lockedTick(state, now); });
        }
    } catch (...) {
        record("tick_finished");
        throw;
    }
    record("tick_finished");
}

void QuotaRecovery::lockedTick(State& state, Date now) {
    record("discovery_started", {{"enabled", state.enabled}});
    // Read once, so adoption and advancement in this pass judge by the same usage figures.
    const std::optional<UsageSnapshot> usage = readUsage();
    // This switch gates discovery only; jobs already in the state are advanced below either way.
    if (state.enabled) {
        for (const std::string& session : observer_.idleSessionIDs()) {
            std::optional<RecoveryObservation> observation;
            try {
                observation = observe(session, "discovery");
            } catch (const std::exception&) {
                // A session that can't be observed is skipped for this pass and doesn't stop the
                // others.
                continue;
            }
            if (!observation->failureMarker) continue;
            const auto found = state.jobs.find(session);
            std::optional<Job> existing;
            if (found != state.jobs.end()) {
                // The same marker means this failure already has a job, whatever its phase. A
                // cancelled, expired or confirmed job therefore keeps its failure from being
                // scheduled again.
                if (found->second.failureMarker == *observation->failureMarker) continue;
                if (blocksAdoption(found->second.phase)) continue;
                // An earlier job that doesn't block, such as a failed or waiting one, is handed to
                // adopt() together with the new failure.
                existing = found->second;
            }
            try {
                Job job = adopt(*observation, existing, now, usage);
                state.jobs[job.sessionID] = std::move(job);
            } catch (const std::exception&) {
            }
        }
    }
    record("discovery_finished", {{"jobs", state.jobs.size()}});
    // Runs after discovery, so a job adopted above is advanced in the same pass. In turn, a job
    // marked failed here is open to adoption of its new failure only in the next pass.
    advanceJobs(state, now, usage);
    saveState(state);
}

// Wraps the observer with trace records for start, result and duration. Errors are recorded and
// rethrown, because the callers treat them differently: discovery skips the session, while
// advance() keeps the job.
RecoveryObservation QuotaRecovery::observe(const std::string& sessionID, std::string_view stage) {
    const double started = uptime(*clock_);
    record("observation_started", {{"session", sessionID}, {"stage", stage}});
    try {
        RecoveryObservation observation = observer_.observe(sessionID);
        record("observation_finished", {{"session", sessionID},
                                        {"stage", stage},
                                        {"status", observation.session.status.value_or("unknown")},
                                        {"failure_kind", observation.failureKind.value_or("none")},
                                        {"failed_children", observation.failedChildren.size()},
                                        {"duration", uptime(*clock_) - started}});
        return observation;
    } catch (const std::exception& error) {
        record("observation_error", {{"session", sessionID}, {"stage", stage}, {"error", error.what()}});
        throw;
    }
}

void QuotaRecovery::advanceJobs(State& state, Date now, const std::optional<UsageSnapshot>& usage) {
    // The map is keyed by session id, so this visits them in ascending order.
    for (auto& [session, job] : state.jobs) {
        if (!isOpen(job.phase)) continue;
        advance(state, job, now, usage);
    }
}

// Takes one job as far as a single observation allows. The order matters: an attempted delivery is
// settled first, then the checks that cancel or expire a job run, then the due time is adjusted,
// and sending comes last.
void QuotaRecovery::advance(State& state, Job& job, Date now, const std::optional<UsageSnapshot>& usage) {
    std::optional<RecoveryObservation> observed;
    try {
        observed = observe(job.sessionID, "job");
    } catch (const std::exception& error) {
        // A failed observation proves nothing about the session, so the job keeps its phase and
        // shows the error until its window has passed.
        job.detail = error.what();
        if (now > job.windowEnd()) job.phase = RecoveryPhase::expired;
        return;
    }
    const RecoveryObservation& observation = *observed;

    // A prompt may already be out, so this branch only looks for its outcome and returns before
    // any path that could send. A job still in sending can come from a worker that stopped between
    // the two saves in dispatch().
    if (job.phase == RecoveryPhase::sending || job.phase == RecoveryPhase::sent) {
        if (observation.failureMarker && *observation.failureMarker != job.failureMarker) {
            job.phase = RecoveryPhase::failed;
            job.detail =
                "The new turn failed; a new eligible failure may be scheduled within the retry budget";
        } else if (observation.marker == job.baseline || observation.lastAssistantIsError) {
            if (now.secondsSince(job.attemptedAt.value_or(job.createdAt)) > confirmationGrace) {
                job.phase = RecoveryPhase::uncertain;
                job.detail = "No assistant response confirmed; check inbound-message settings. Not resent.";
            }
        } else {
            job.phase = RecoveryPhase::confirmed;
            job.detail = "Assistant output observed after the recovery attempt";
        }
        record("delivery_observed",
               {{"session", job.sessionID}, {"phase", job.phase}, {"message", job.messageID.value_or("")}});
        return;
    }

    // The pid alone isn't enough, as the system can give it to a new process; the start time tells
    // the two apart.
    if (observation.session.pid != job.pid || observation.session.startedAt != job.processStartedAt) {
        record("job_cancelled", {{"session", job.sessionID}, {"reason", "process_changed"}});
        job.phase = RecoveryPhase::cancelled;
        job.detail = "The owning process changed; no prompt sent";
        return;
    }
    // The observed failure marker is optional, and an empty one compares unequal to the stored
    // text. A failure that has vanished from the observation therefore cancels the job as well.
    if (observation.marker != job.baseline || observation.failureMarker != job.failureMarker) {
        record("job_cancelled", {{"session", job.sessionID}, {"reason", "conversation_changed"}});
        job.phase = RecoveryPhase::cancelled;
        job.detail = "Conversation changed after scheduling; no prompt sent";
        return;
    }
    // Kept current up to the moment of sending, because dispatch() builds the prompt from this
    // list.
    if (observation.failedChildren != job.failedChildren) {
        job.failedChildren = observation.failedChildren;
        job.detail = childrenDetail(job.kind, job.failedChildren.size());
    }
    // Comes before the due check, so a job past its window is not sent even if it is due and the
    // session is idle.
    if (now > job.windowEnd()) {
        record("job_expired", {{"session", job.sessionID}});
        job.phase = RecoveryPhase::expired;
        job.detail = "Recovery window expired";
        return;
    }
    // Looks for a reported reset while the due time is missing or only an upper bound. A reported
    // time, with toolContinueGrace added, replaces the bound only when it is earlier: with a bound
    // of 5000, a graced 3000 is taken and a graced 6000 is not.
    if (job.phase == RecoveryPhase::needsReset || job.dueIsCap.value_or(false)) {
        const std::optional<Date> reported = ResetEstimate::reportedReset(observation, usage, false);
        const std::optional<Date> graced =
            reported ? std::optional<Date>(reported->advanced(toolContinueGrace)) : std::nullopt;
        if (graced && (!job.dueAt || *graced < *job.dueAt)) {
            job.dueAt = graced;
            // The due time now comes from a report, so the mark for an upper bound has to go;
            // otherwise later passes would keep trying to lower it.
            job.dueIsCap.reset();
            job.phase = RecoveryPhase::waiting;
        } else if (!job.dueAt) {
            // With no reported time to use, the cap gives the job a date to wait for. If there is
            // no cap either, it stays in needs-reset and is tried again on the next pass.
            if (const std::optional<Date> cap = ResetEstimate::resetCap(observation)) {
                job.dueAt = cap;
                job.dueIsCap = true;
                job.phase = RecoveryPhase::waiting;
            }
        }
    }
    // This step can only postpone: a graced reset of 7000 moves a due time of 5000, while one of
    // 4000 leaves it. It runs just before the due check, so usage read in this pass can still hold
    // back a prompt.
    if (job.kind == "quota" && job.dueAt) {
        const std::optional<Date> saturated = ResetEstimate::usageReset(observation, usage, true);
        const std::optional<Date> graced =
            saturated ? std::optional<Date>(saturated->advanced(toolContinueGrace)) : std::nullopt;
        if (graced && *graced > *job.dueAt) {
            record("due_extended", {{"session", job.sessionID},
                                    {"previous", job.dueAt->unixSeconds()},
                                    {"next", graced->unixSeconds()}});
            job.dueAt = graced;
        }
    }
    const std::string status = observation.session.status.value_or("unknown");
    // A due job whose session isn't idle, or reports no status, goes on waiting and is checked
    // again each pass until it can be sent, is cancelled or expires.
    if (job.dueAt && now >= *job.dueAt && observation.session.status == "idle") {
        dispatch(state, job, observation, now);
        return;
    }
    // In the trace, -1 stands for a job without a due time.
    nlohmann::json due = -1;
    if (job.dueAt) due = job.dueAt->unixSeconds();
    const char* reason = !job.dueAt ? "unknown_reset" : now < *job.dueAt ? "not_due" : "not_idle";
    record("job_waiting", {{"session", job.sessionID},
                           {"due", due},
                           {"now", now.unixSeconds()},
                           {"status", status},
                           {"reason", reason}});
}

// Sends the prompt once. The caller must have made sure that dueAt is set, as it is dereferenced
// below. The job is a reference into state.jobs, so saving the state also saves the changes made
// to it here.
void QuotaRecovery::dispatch(State& state, Job& job, const RecoveryObservation& observation, Date now) {
    job.phase = RecoveryPhase::sending;
    job.messageID = UUID::random().uuidString();
    job.attemptedAt = now;
    job.detail = "Attempt recorded before delivery";
    // The attempt is on disk before the message leaves: a crash from here on leaves a job the
    // next pass confirms or gives up on, never one it sends again.
    saveState(state);
    record("dispatch_started",
           {{"session", job.sessionID}, {"message", *job.messageID}, {"due", job.dueAt->unixSeconds()}});
    try {
        deliver_(observation.session, *job.messageID, recoveryPrompt(job.failedChildren));
        job.phase = RecoveryPhase::sent;
        job.detail = "Message written; awaiting assistant response";
        record("dispatch_written", {{"session", job.sessionID}, {"message", *job.messageID}});
    } catch (const std::exception& error) {
        // An exception doesn't show whether the message got out. The job becomes uncertain instead
        // of going back to waiting, which would send it again.
        job.phase = RecoveryPhase::uncertain;
        job.detail = std::string("Delivery not confirmed: ") + error.what() + ". Not resent.";
        record("dispatch_error", {{"session", job.sessionID}, {"error", error.what()}});
    }
    // Stores the outcome at once instead of at the end of the pass, so trouble with a later job
    // can't leave this one on disk as sending.
    saveState(state);
}

// True when keepAwake is on, the owner isn't off, and either a job still waits for a session that
// is alive or the other worker has something pending.
bool QuotaRecovery::needsKeepAwake(Date now, bool claudeCodeEnabled,
                                   const std::function<bool(Date)>& otherPending) const {
    if (!sys::lstat(appendingPathComponent(directory_, stateFileName))) return false;
    const State state = readState();
    if (!state.keepAwake.value_or(false)) return false;
    if (ownerIsOff()) return false;
    if (claudeCodeEnabled) {
        for (const auto& [session, job] : state.jobs) {
            if (job.phase != RecoveryPhase::waiting && job.phase != RecoveryPhase::needsReset) continue;
            // The worker may not have advanced this job yet, so an ended window is checked here as
            // well.
            if (job.windowEnd() < now) continue;
            try {
                const RecoverySession live = observer_.liveSession(job.sessionID);
                // Only the process the job was made for counts; advance() would cancel the job for
                // any other. A session that can't be looked up doesn't count either.
                if (live.pid == job.pid && live.startedAt == job.processStartedAt) return true;
            } catch (const std::exception&) {
            }
        }
    }
    // The callback may be empty, and calling an empty std::function throws, so it is tested first.
    return state.enabled && otherPending && otherPending(now);
}

}  // namespace glim::claude
