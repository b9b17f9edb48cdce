/*
 * Drives recovery as a long-running loop. runWorker() starts a watchdog beside itself, sleeps on
 * file changes while there is nothing to do, and otherwise runs tick() followed by keepAwakePass()
 * at a fixed interval. hasWork() decides between the two modes and is also the condition
 * waitForWork() waits on, so both must agree on what counts as work. Stopping cancels the watchdog
 * and releases the inhibitor.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"

#include "GlimCore/Files/PathWait.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <chrono>
#include <optional>

namespace glim::claude {

namespace {

double uptime(const Clock& clock) {
    return std::chrono::duration<double>(clock.monotonic()).count();
}

const sys::Log log("recovery");

}  // namespace

// Holds the inhibitor only while it is needed and the machine is on mains power; a change in
// either releases it on the next pass.
void QuotaRecovery::keepAwakePass(bool claudeCodeEnabled, const std::function<bool(Date)>& otherPending,
                                  std::string& lastError) {
    try {
        const bool needed = needsKeepAwake(clock_->now(), claudeCodeEnabled, otherPending);
        const bool mains = onMainsPower_();
        record("awake_checked", {{"needed", needed}, {"ac_power", mains}});
        if (needed && mains)
            inhibitor_->hold();
        else
            inhibitor_->release();
        // Forgets the last message after a good pass, so the same error is logged again if it
        // returns later.
        lastError.clear();
    } catch (const std::exception& error) {
        // With the need unknown, the machine is allowed to sleep.
        inhibitor_->release();
        record("awake_error", {{"error", error.what()}});
        // Every pass fails the same way while logind is away; the trace counts them, the log
        // says it once.
        if (lastError != error.what()) log.warning("recovery keep awake: {}", error.what());
        lastError = error.what();
    }
}

bool QuotaRecovery::hasWork(bool claudeCodeEnabled, const OtherWorker& other) const {
    try {
        // A recovery folder that is no folder can hold no state: a pass says so.
        if (const std::optional<sys::PathInfo> folder = sys::stat(directory_);
            folder && folder->type != sys::FileType::directory)
            return true;
        const State state = readState();
        // Closed jobs count too: the phase isn't looked at, so the loop keeps its regular passes
        // while any job is in the state.
        if (!state.jobs.empty()) return true;
        // Discovery adopts sessions only while recovery is on, and only live ones.
        if (claudeCodeEnabled && state.enabled && claudeCode_.present() && observer_.hasLiveSession())
            return true;
        return other.hasJob && other.hasJob();
    } catch (const std::exception&) {
        // Errors count as work. The pass that follows meets the trouble itself and reports it,
        // whereas false would leave the worker waiting in silence.
        return true;
    }
}

// Watches the places whose change can alter the answer of hasWork(). A false result ends the loop
// of the caller, here and in runWatchdog().
bool QuotaRecovery::waitForWork(bool claudeCodeEnabled, const OtherWorker& other,
                                std::stop_token stop) const {
    std::vector<std::string> places = claudeCode_.places();
    places.push_back(observer_.sessionsDirectory());
    places.push_back(statePath());
    if (!other.jobFile.empty()) places.push_back(other.jobFile);
    return waitForPaths(
        clock_, places, [&] { return hasWork(claudeCodeEnabled, other); }, std::move(stop));
}

void QuotaRecovery::runWorker(bool claudeCodeEnabled, const OtherWorker& other, std::stop_token stop) {
    record("worker_started", workerStartFields(claudeCodeEnabled));
    // The task works on its own copies of this object and of the arguments, and runs outside the
    // loop, so a pass that hangs doesn't keep it from looking for overdue jobs.
    std::optional<Task> watchdog(std::in_place,
                                 [copy = *this, claudeCodeEnabled, other](std::stop_token watching) {
                                     copy.runWatchdog(claudeCodeEnabled, other, watching);
                                 });
    std::string lastAwakeError;
    while (!stop.stop_requested()) {
        // With recovery off or no Claude Code session, and without a job, a pass would only write
        // its trace, every 15 s; with no job no retry is pending either.
        if (!hasWork(claudeCodeEnabled, other)) {
            // The wait below can be long, so a hold left from the last pass is given up first.
            inhibitor_->release();
            record("waiting_for_work");
            if (!waitForWork(claudeCodeEnabled, other, stop)) break;
        }
        const double passStart = uptime(*clock_);
        record("loop_started");
        if (claudeCodeEnabled) {
            try {
                tick(clock_->now());
            } catch (const std::exception& error) {
                record("loop_error", {{"error", error.what()}});
                log.warning("recovery: {}", error.what());
            }
        } else {
            record("tick_skipped", {{"reason", "adapter_disabled"}});
        }
        // Runs after a failed tick and with the adapter disabled too, because the other worker's
        // pending jobs can also need the machine awake.
        keepAwakePass(claudeCodeEnabled, other.pending, lastAwakeError);
        record("loop_finished", {{"duration", uptime(*clock_) - passStart}});
        const double sleepStart = uptime(*clock_);
        // Lateness is measured against this time. A sleep begun at 100 with an interval of 15 s
        // should end at 115; waking at 118 is traced as 3.
        const double expectedWake = sleepStart + std::chrono::duration<double>(passInterval).count();
        record("sleep_started", {{"expected_wake_uptime", expectedWake}});
        if (!clock_->sleepForContinuous(passInterval, stop)) break;
        record("sleep_finished", {{"lateness", uptime(*clock_) - expectedWake}});
    }
    // The watchdog has a stop token of its own, so stopping this loop doesn't reach it and it has
    // to be cancelled here.
    watchdog->cancel();
    watchdog.reset();
    inhibitor_->release();
    record("worker_stopped", {{"cancelled", stop.stop_requested()}});
}

}  // namespace glim::claude
