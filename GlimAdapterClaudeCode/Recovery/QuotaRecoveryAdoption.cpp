/*
 * Turns an observed failure into a job and lets the owner arm, cancel or preview such jobs. The
 * adopt method holds the rules: it refuses unsuitable sessions by throwing, then derives the
 * attempt number, due date and phase without touching the saved state. Arming and previewing both
 * go through it, so a preview meets the same refusals as the real operation. Arming and cancelling
 * change the state under the lock; the preview runs without it and also opens the session's
 * socket.
 */
#include "GlimAdapterClaudeCode/Recovery/MessageDelivery.hpp"
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/ResetEstimate.hpp"
#include "GlimCore/Time/ISO8601.hpp"

#include <algorithm>
#include <cmath>

namespace glim::claude {

namespace {

// Phases in which a message for the failure has left or may have left. Waiting, needsReset,
// exhausted and cancelled are outside, so a job in one of those can be replaced by arming the same
// failure again.
bool isInFlightOrDone(const std::string& phase) {
    return phase == RecoveryPhase::sending || phase == RecoveryPhase::sent ||
           phase == RecoveryPhase::uncertain || phase == RecoveryPhase::confirmed;
}

}  // namespace

std::optional<UsageSnapshot> QuotaRecovery::readUsage() const {
    return usage_->read();
}

QuotaRecovery::Job QuotaRecovery::adopt(const RecoveryObservation& observation,
                                        const std::optional<Job>& existing, Date now,
                                        const std::optional<UsageSnapshot>& usage) const {
    const RecoverySession& session = observation.session;
    // The age must lie from 0 up to but not including 86400 seconds. A failure dated after now is
    // refused as well, so a clock set back cannot make an old marker look fresh.
    const bool recent = observation.failureAt && now.secondsSince(*observation.failureAt) >= 0 &&
                        now.secondsSince(*observation.failureAt) < recentFailure;
    if (session.status != "idle" || !observation.failureMarker || !observation.failureKind || !recent)
        throw RecoveryFailure("Session is not idle on a recent, explicitly retryable failure");
    if (observation.permissionMode == "bypassPermissions")
        throw RecoveryFailure(
            "Session bypasses permissions; unattended peer delivery needs explicit inbound configuration");

    Job job;
    // Attempts count within a series that starts with the first one. With attempt 3 saved and the
    // series 50000 s old, the new job is attempt 4 and keeps the start; at 86400 s or more it
    // begins again at attempt 1.
    if (existing && now.secondsSince(existing->seriesStartedAt) < seriesLength) {
        job.attempt = existing->attempt + 1;
        job.seriesStartedAt = existing->seriesStartedAt;
    } else {
        job.attempt = 1;
        job.seriesStartedAt = now;
    }

    const bool quota = *observation.failureKind == "quota";
    if (quota) {
        if (const std::optional<Date> reset = ResetEstimate::reportedReset(observation, usage, false)) {
            // A reported reset gets the 120 s grace added. A cap is only an upper bound, so it is
            // used as it stands and flagged with dueIsCap. With neither, dueAt stays empty and the
            // job becomes needsReset below.
            job.dueAt = reset->advanced(toolContinueGrace);
        } else if (const std::optional<Date> cap = ResetEstimate::resetCap(observation)) {
            job.dueAt = cap;
            job.dueIsCap = true;
        }
    } else {
        // Doubles with each attempt: 60 s for the first, 120 s for the second, 240 s for the
        // third. The exponent is held at the third, so later attempts do not grow it.
        job.dueAt =
            now.advanced(60.0 * std::exp2(static_cast<double>(std::min<std::int64_t>(job.attempt, 3) - 1)));
    }

    job.kind = quota ? "quota" : "transient";
    // Attempts 1 to 3 may run. Attempt 4 in the same series is still returned as a job, but as
    // exhausted, which leaves a record of why nothing more is sent.
    if (job.attempt <= attemptBudget) {
        job.phase = job.dueAt ? RecoveryPhase::waiting : RecoveryPhase::needsReset;
        job.detail = job.kind + " failure; parent will coordinate " +
                     std::to_string(observation.failedChildren.size()) + " quota-failed subagents";
    } else {
        job.phase = RecoveryPhase::exhausted;
        job.detail = "Three-attempt budget exhausted for this session in 24 hours";
    }
    job.sessionID = session.sessionId;
    job.failureMarker = *observation.failureMarker;
    job.baseline = observation.marker;
    // The process id is kept with the session's start time because the system reuses ids; the pair
    // tells a restarted session from the one that failed.
    job.pid = session.pid;
    job.processStartedAt = session.startedAt;
    job.createdAt = now;
    job.failedChildren = observation.failedChildren;
    return job;
}

void QuotaRecovery::arm(const std::vector<std::string>& sessions, Date now) {
    if (sessions.empty()) throw RecoveryFailure("Pass at least one --session <UUID>");
    withLockedState("arm(sessions:now:)", [&](State& state) {
        std::vector<RecoveryObservation> observations;
        // All sessions are observed before any is adopted, and the changes go into a copy. If the
        // third of three sessions is refused, the exception leaves before saveState and the first
        // two are not armed either.
        for (const std::string& session : sessions) observations.push_back(observer_.observe(session));
        const std::optional<UsageSnapshot> usage = readUsage();
        State changed = state;
        for (const RecoveryObservation& observation : observations) {
            const auto found = changed.jobs.find(observation.session.sessionId);
            if (found != changed.jobs.end() && observation.failureMarker == found->second.failureMarker &&
                isInFlightOrDone(found->second.phase))
                throw RecoveryFailure(
                    "This failure already has an attempt; check the session before trying again");
            // No earlier job is passed on, so an explicit arming always opens a new series with a
            // full budget.
            Job job = adopt(observation, std::nullopt, now, usage);
            changed.jobs[job.sessionID] = std::move(job);
        }
        state = std::move(changed);
        saveState(state);
    });
}

void QuotaRecovery::cancel(const std::vector<std::string>& sessions) {
    withLockedState("cancel(sessions:)", [&](State& state) {
        for (const std::string& session : sessions) {
            const auto found = state.jobs.find(session);
            if (found == state.jobs.end()) continue;
            // The job is marked instead of erased, so its failure marker stays in the state.
            // Sessions without a job are skipped silently.
            found->second.phase = RecoveryPhase::cancelled;
            found->second.detail = "Cancelled by owner; this failure will not be adopted again";
        }
        saveState(state);
    });
}

std::string QuotaRecovery::describeSessions(const std::vector<std::string>& sessions, Date now) const {
    std::string text;
    const std::optional<UsageSnapshot> usage = readUsage();
    for (const std::string& session : sessions) {
        const RecoveryObservation observation = observer_.observe(session);
        const Job job = adopt(observation, std::nullopt, now, usage);
        // The returned socket is a temporary and closes at the end of this statement. The call
        // matters for its checks: it throws when they fail, so the words "socket verified" below
        // are reached only after they passed.
        MessageDelivery::openMessagingSocket(observation.session);
        if (!text.empty()) text += '\n';
        text += session + ": " + observation.session.entrypoint.value_or("local session") + ", " + job.kind +
                ", socket verified, retry " +
                (job.dueAt ? ISO8601::formatSeconds(*job.dueAt) : "unknown reset") + ", " +
                std::to_string(job.failedChildren.size()) + " quota-failed subagents";
    }
    return text;
}

}  // namespace glim::claude
