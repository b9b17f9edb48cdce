/*
 * Schedules continuation prompts for failed sessions, sends them when due and tracks what became
 * of them. run() waits for work and calls tick() once per interval; tick() takes the pass mutex,
 * then the file lock, and lets a Pass load the jobs, ask each provider for reports and handle them
 * one by one. A job goes from waiting or needs-reset through sending to sent, and later reports
 * decide its outcome. hasPendingRecovery() combines the same document with live reports but
 * changes no job.
 */
#include "GlimCore/Recovery/SessionRecoveryWorker.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GlimCore/Files/PathWait.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimCore/Text/ControlCharacters.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

using Phase = RecoveryJobSnapshot::Phase;

constexpr double confirmationTimeout = 120;
constexpr double failureAgeLimit = 86'400;
constexpr double seriesLength = 86'400;
// Also caps the back-off exponent in dueFor(). The status text writes this limit as a literal 3,
// so the two must change together.
constexpr std::int64_t attemptsPerSeries = 3;
constexpr double firstBackOff = 60;
constexpr double resetMargin = 60;

const sys::Log recoveryLog("recovery");

bool directoryExists(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_directory(directory, error);
}

std::string parentOf(const std::string& directory) {
    std::filesystem::path path(directory);
    // A trailing slash leaves an empty file name, so "/a/recovery/" is first cut to "/a/recovery";
    // without this the result would be the directory itself instead of "/a".
    if (!path.has_filename()) path = path.parent_path();
    return path.parent_path().string();
}

// Step 3's conditions on the report itself: a recoverable failure from the last 24 hours.
bool isFreshFailure(const SessionRecoveryObservation& observation, Date now) {
    if (observation.state != "failed" || !observation.failureKind || !observation.failedAt) return false;
    const double age = now.secondsSince(*observation.failedAt);
    // A failure dated after now has a negative age and is refused, as is one exactly 24 hours old.
    return age >= 0 && age < failureAgeLimit;
}

std::optional<Date> dueFor(const SessionRecoveryObservation& observation, std::int64_t attempt, Date now) {
    if (observation.failureKind == RecoveryFailureKind::quota) {
        // No due time puts the job in needs-reset until a later report brings the reset time.
        if (!observation.retryAt) return std::nullopt;
        return observation.retryAt->advanced(resetMargin);
    }
    // Attempts 1, 2 and 3 wait 60, 120 and 240 seconds; the cap keeps attempt 4 at 240.
    const double backOff =
        firstBackOff * std::exp2(static_cast<double>(std::min(attempt, attemptsPerSeries) - 1));
    // The later time wins: on the first attempt, a retry allowed in 30 seconds still waits 60, and
    // one allowed in 300 waits 300.
    return std::max(now.advanced(backOff), observation.retryAt.value_or(now));
}

RecoveryJob newJob(const std::string& provider, const SessionRecoveryObservation& observation,
                   const std::optional<RecoveryJob>& previous, Date now) {
    RecoveryJob job{.provider = provider, .observation = observation, .seriesStart = now, .attempt = 1};
    // A new failure within 24 hours of the series start continues the count and keeps that start,
    // so the series does not slide along with each failure. After attempt 3 the next job gets
    // attempt 4 and is exhausted at once; once the 24 hours are over, counting restarts at 1.
    if (previous && now.secondsSince(previous->seriesStart) < seriesLength) {
        job.attempt = previous->attempt + 1;
        job.seriesStart = previous->seriesStart;
    }
    job.due = dueFor(observation, job.attempt, now);
    if (job.attempt > attemptsPerSeries) {
        job.setPhase(Phase::exhausted);
    } else {
        job.setPhase(job.due ? Phase::waiting : Phase::needsReset);
    }
    job.detail = spacingControlCharacters(observation.detail);
    return job;
}

// Step 1: a continuation awaits confirmation.
void followDelivered(RecoveryJob& job, const SessionRecoveryObservation& observation, Date now) {
    const SessionRecoveryObservation& sent = job.observation;
    // Checked first, so that a new marker from another client is not taken as proof that the
    // continuation ran.
    if (observation.incarnation != sent.incarnation) {
        job.setPhase(Phase::uncertain);
        job.detail = "Owning client changed after delivery; not resent";
    } else if (observation.marker != sent.marker &&
               (observation.state == "running" || observation.state == "completed")) {
        job.setPhase(Phase::confirmed);
        job.detail = "Continuation observed in the owning session";
    } else if (observation.marker != sent.marker && observation.state == "failed") {
        // Unlike uncertain, this phase lets a later pass turn the new marker into the next
        // attempt, provided the failure is still fresh.
        job.setPhase(Phase::failed);
        job.detail = "The new turn failed";
    } else if (now.secondsSince(job.attemptedAt.value_or(job.seriesStart)) > confirmationTimeout) {
        job.setPhase(Phase::uncertain);
        job.detail = "Continuation not confirmed; not resent";
    }
}

// Step 4, 1 to 3: a reported reset schedules or postpones the job; a passed window expires it.
void progress(RecoveryJob& job, const SessionRecoveryObservation& observation, Date now) {
    if (job.isIn(Phase::needsReset) && observation.retryAt) {
        job.due = observation.retryAt->advanced(resetMargin);
        job.setPhase(Phase::waiting);
    } else if (job.isIn(Phase::waiting) && observation.failureKind == RecoveryFailureKind::quota &&
               observation.retryAt && job.due) {
        // A reported reset can only move the due time later: with a due time of 10:01, a reset at
        // 10:30 gives 10:31, while one at 09:50 changes nothing.
        job.due = std::max(*job.due, observation.retryAt->advanced(resetMargin));
    }
    // Tested after the due time is updated, because a postponed due time can also extend the
    // window.
    if (job.isScheduled() && now > job.windowEnd()) job.setPhase(Phase::expired);
}

}  // namespace

// One pass over the providers with sessions.json read once under the lock. Every change lands
// in `state` and reaches the disk through write(), which writes only changed bytes.
class SessionRecoveryWorker::Pass {
public:
    Pass(const SessionRecoveryWorker& worker, Date now, std::stop_token stop)
        : worker_(worker), now_(now), stop_(std::move(stop)) {}

    enum class Next { goOn, endPass };

    void run(bool enabled) {
        state_ = RecoveryDocument::read(worker_.directory_);
        if (!enabled) {
            // Jobs already sending or sent are left alone, since their prompt may be out.
            for (auto& [key, job] : state_.jobs) {
                if (!job.isScheduled()) continue;
                job.setPhase(Phase::cancelled);
                job.detail = "Automatic recovery disabled";
            }
            write();
            return;
        }
        // Unlike the disabled switch, this cancels nothing: the jobs stay scheduled for a later
        // pass.
        if (!worker_.ownerAllowsRecovery()) return;
        for (const std::shared_ptr<SessionRecoveryProvider>& provider : worker_.providers_) {
            const std::string id = provider->recoveryID();
            std::vector<SessionRecoveryObservation> observations;
            try {
                observations = provider->observations(stop_);
            } catch (const Error& error) {
                recoveryLog.write(sys::LogLevel::error,
                                  "recovery observation " + id + ": " + error.description());
                // The other providers still get their turn, and this one's jobs stay as they were.
                continue;
            }
            // A job whose session appears in no report is not touched, so it neither expires nor
            // times out in this pass.
            for (const SessionRecoveryObservation& observation : observations) {
                if (handle(*provider, id, observation) == Next::endPass) {
                    // Keeps the changes made by the reports handled before this one.
                    write();
                    return;
                }
            }
        }
        write();
    }

private:
    Next handle(SessionRecoveryProvider& provider, const std::string& id,
                const SessionRecoveryObservation& observation) {
        const std::string key = RecoveryState::key(id, observation.sessionID);
        // A copy, so changes reach the state only through insert_or_assign below.
        std::optional<RecoveryJob> stored;
        if (const auto found = state_.jobs.find(key); found != state_.jobs.end()) stored = found->second;

        // A job read from disk as sending comes from a pass that ended before recording the
        // result. It is followed like a sent one, because the prompt may have arrived.
        if (stored && (stored->isIn(Phase::sending) || stored->isIn(Phase::sent))) {
            followDelivered(*stored, observation, now_);
            state_.jobs.insert_or_assign(key, *stored);
            return Next::goOn;
        }
        // The scheduled prompt was meant for the stored failure. If the session has a newer one,
        // this job is cancelled now and a later pass can create its successor.
        if (stored && stored->isScheduled() &&
            (observation.incarnation != stored->observation.incarnation ||
             observation.marker != stored->observation.marker || observation.state != "failed")) {
            stored->setPhase(Phase::cancelled);
            stored->detail = "Session changed after scheduling";
            state_.jobs.insert_or_assign(key, *stored);
            return Next::goOn;
        }

        std::optional<RecoveryJob> job = stored;
        // A failure that already has a job gets no second one, so a cancelled or exhausted job is
        // not revived by the same marker. A new marker replaces a finished job but not an
        // uncertain one, whose prompt may still take effect.
        if (isFreshFailure(observation, now_) &&
            (!stored ||
             (stored->observation.marker != observation.marker && !stored->isIn(Phase::uncertain)))) {
            job = newJob(id, observation, stored, now_);
        }
        if (!job) return Next::goOn;
        // Changes nothing for jobs that are neither waiting nor in needs-reset.
        progress(*job, observation, now_);
        // Must precede deliver(), which looks the job up by key and throws if it is absent.
        state_.jobs.insert_or_assign(key, *job);

        if (!job->isIn(Phase::waiting) || !job->due || now_ < *job->due) return Next::goOn;
        // Both switches are asked again right before sending, as either may have changed during
        // the pass. The job stays waiting; if the recovery switch is off, the next pass cancels
        // it.
        if (!worker_.enabled_() || !worker_.ownerAllowsRecovery()) return Next::endPass;
        deliver(provider, key, observation);
        return Next::goOn;
    }

    // "sending" is on disk before the prompt leaves, so a crash mid-delivery never sends twice.
    void deliver(SessionRecoveryProvider& provider, const std::string& key,
                 const SessionRecoveryObservation& observation) {
        RecoveryJob& job = state_.jobs.at(key);
        job.setPhase(Phase::sending);
        // Starts the confirmation timeout, counted from the pass's time rather than the moment of
        // delivery.
        job.attemptedAt = now_;
        write();
        const std::string messageID = UUID::random().uuidString();
        try {
            provider.deliver(observation, messageID, std::string(continuationPrompt), stop_);
            job.setPhase(Phase::sent);
            job.detail = "Owner accepted continuation; awaiting session activity";
        } catch (const Error& error) {
            // An error does not prove that the prompt was not received, so the job is not marked
            // failed, which would allow another attempt.
            job.setPhase(Phase::uncertain);
            job.detail =
                "Delivery not confirmed: " + spacingControlCharacters(error.description()) + ". Not resent.";
        }
        // If this write throws, the disk still says sending and the next pass follows the job
        // without resending.
        write();
    }

    void write() const { RecoveryDocument::write(worker_.directory_, state_); }

    const SessionRecoveryWorker& worker_;
    const Date now_;
    const std::stop_token stop_;
    RecoveryState state_;
};

SessionRecoveryWorker::SessionRecoveryWorker(std::string directory,
                                             std::vector<std::shared_ptr<SessionRecoveryProvider>> providers,
                                             Enabled enabled, std::shared_ptr<const Clock> clock)
    : directory_(std::move(directory)),
      providers_(std::move(providers)),
      enabled_(std::move(enabled)),
      clock_(std::move(clock)) {}

bool SessionRecoveryWorker::hasWork() const {
    try {
        if (enabled_()) return true;
        const RecoveryState state = RecoveryDocument::read(directory_);
        // Scheduled jobs are work even with the switch off, because a pass has to cancel them.
        return std::any_of(state.jobs.begin(), state.jobs.end(),
                           [](const auto& entry) { return entry.second.isScheduled(); });
    } catch (const std::exception&) {
        // Counts as work so that tick() runs into the error itself and run() can log it.
        return true;
    }
}

void SessionRecoveryWorker::run(std::stop_token stop) {
    // Whatever ended the last pass, so a failure that comes back every 15 s is said once.
    std::optional<std::string> lastFailure;
    const std::vector<std::string> places{directory_, RecoveryDocument::path(directory_)};
    while (!stop.stop_requested()) {
        if (!waitForPaths(
                clock_, places, [this] { return hasWork(); }, stop))
            return;
        std::optional<std::string> failure;
        try {
            tick(clock_->now(), stop);
        } catch (const CancellationError&) {
            // No failure: after a stop the wait below ends the loop.
        } catch (const Error& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "an unknown failure";
        }
        if (failure && failure != lastFailure)
            recoveryLog.write(sys::LogLevel::error, "session recovery: " + *failure);
        // A pass without failure clears the text, so the same failure is logged again if it
        // returns later.
        lastFailure = std::move(failure);
        if (!clock_->sleepForContinuous(passInterval, stop)) return;
    }
}

void SessionRecoveryWorker::tick(Date now, std::stop_token stop) {
    // Shared with hasPendingRecovery(), so the two do not call providers at the same time.
    const std::lock_guard pass(passMutex_);
    const bool enabled = enabled_();
    // With the switch off and no directory there is nothing to cancel, and none is created.
    if (!enabled && !directoryExists(directory_)) return;
    sys::createDirectories(directory_, 0700);
    std::optional<sys::FileLock> lock;
    try {
        lock.emplace(RecoveryDocument::lock(directory_));
    } catch (const sys::FileLockBusyError&) {
        // The pass is skipped, not queued; run() tries again after its interval.
        return;
    }
    // The lock lives in the enclosing scope and is released only after the pass has finished
    // writing.
    Pass(*this, now, std::move(stop)).run(enabled);
}

bool SessionRecoveryWorker::hasPendingRecovery(Date now, std::stop_token stop) {
    if (providers_.empty()) return false;
    const std::lock_guard pass(passMutex_);
    const RecoveryState state = RecoveryDocument::read(directory_);
    for (const std::shared_ptr<SessionRecoveryProvider>& provider : providers_) {
        const std::string id = provider->recoveryID();
        std::vector<const RecoveryJob*> candidates;
        for (const auto& [key, job] : state.jobs) {
            // The due time is not checked, so a job due hours from now counts as pending.
            if (job.provider == id && job.isScheduled() && now <= job.windowEnd()) candidates.push_back(&job);
        }
        // Spares a provider call that could not change the answer.
        if (candidates.empty()) continue;
        std::vector<SessionRecoveryObservation> observations;
        try {
            observations = provider->observations(stop);
        } catch (const Error&) {
            // The pass logs a provider's failures; a wake-up question only skips it.
            continue;
        }
        for (const SessionRecoveryObservation& observation : observations) {
            if (observation.state != "failed" || !observation.failureKind) continue;
            const bool matches =
                std::any_of(candidates.begin(), candidates.end(), [&](const RecoveryJob* job) {
                    // All three must agree, since a report with another client or marker means the
                    // next pass would cancel the job instead of sending.
                    return job->observation.sessionID == observation.sessionID &&
                           job->observation.incarnation == observation.incarnation &&
                           job->observation.marker == observation.marker;
                });
            if (matches) return true;
        }
    }
    return false;
}

bool SessionRecoveryWorker::ownerAllowsRecovery() const {
    const std::optional<OwnerStatusFile::Saved> saved = OwnerStatusFile::readSaved(parentOf(directory_));
    if (!saved) return true;
    // A missing saved record permits recovery, but a record without a status refuses it, just as
    // the off status does.
    return saved->status && *saved->status != OwnerStatus::off;
}

}  // namespace glim
