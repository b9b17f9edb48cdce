#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Recovery/RecoveryJob.hpp"
#include "GlimCore/Recovery/SessionRecoveryProvider.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// Continues harness sessions stopped by a usage limit or a transient failure. Each pass asks
// every provider for its sessions, keeps one job per failed session in sessions.json, schedules
// a continuation with back-off or at the reported reset, sends it once due and then watches the
// reports to confirm it took. It never sends twice for one failure: what cannot be confirmed
// ends "uncertain". The jobs live only in the file; the worker keeps no copy between passes.
//
// One pass at a time: a pass holds the pass mutex and sessions.lock across its provider calls,
// and hasPendingRecovery takes the same mutex, so a provider never sees two calls at once and
// may wait for a running pass. The lock keeps other processes and the owner's cancellation out.
class SessionRecoveryWorker {
public:
    using Job = RecoveryJob;
    using State = RecoveryState;
    // The owner's automatic-recovery switch; may throw. Called from the worker's threads.
    using Enabled = std::function<bool()>;

    static constexpr std::chrono::seconds passInterval{15};
    static constexpr std::string_view continuationPrompt =
        "GlimAgents automatic recovery, enabled by the owner: continue the task interrupted by the "
        "previous retryable failure. Follow the existing instructions and permissions. Check completed "
        "work and running subagents before repeating any operation; resume only unfinished work. If the "
        "task is complete or the owner asked you to stop, do not start new work.";

    SessionRecoveryWorker(std::string directory,
                          std::vector<std::shared_ptr<SessionRecoveryProvider>> providers, Enabled enabled,
                          std::shared_ptr<const Clock> clock = Clock::system());

    SessionRecoveryWorker(const SessionRecoveryWorker&) = delete;
    SessionRecoveryWorker& operator=(const SessionRecoveryWorker&) = delete;

    // A pass, then 15 s on the continuous clock (suspended time counts), until `stop`. Whatever a
    // pass throws ends only that pass: it is logged, once while passes keep failing with the same
    // text, and the next pass runs. Ends at once when stopped while it sleeps. While recovery is off
    // and no job is scheduled a pass has nothing to do: the loop then waits on the shared recheck of
    // the directory and the job file until one of them changes so.
    void run(std::stop_token stop);

    // One pass; every comparison uses `now`. Throws what made it fail, with the lock released and
    // nothing written after the failure. A lock held elsewhere ends the pass silently.
    void tick(Date now, std::stop_token stop = {});

    // Whether a scheduled job's session is still reported in the same failure. Reads without the
    // lock; a read error is thrown, a provider's error skips that provider.
    bool hasPendingRecovery(Date now, std::stop_token stop = {});

    // Whether the owner status saved beside the recovery directory permits sending: no file does,
    // "off" and a text that is no status do not; an unreadable file throws.
    bool ownerAllowsRecovery() const;

    const std::string& directory() const { return directory_; }

private:
    class Pass;

    // Recovery is on, a job is scheduled, or either cannot be told (a pass then says why).
    bool hasWork() const;

    const std::string directory_;
    const std::vector<std::shared_ptr<SessionRecoveryProvider>> providers_;
    const Enabled enabled_;
    const std::shared_ptr<const Clock> clock_;
    std::mutex passMutex_;
};

}  // namespace glim
