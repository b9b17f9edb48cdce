#pragma once

#include "GlimAdapterClaudeCode/Files/ClaudeUsageReader.hpp"
#include "GlimAdapterClaudeCode/Recovery/QuotaRecoveryState.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryObservation.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryObserver.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryTrace.hpp"
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"
#include "GlimSystem/Power/PowerSupply.hpp"
#include "GlimSystem/Power/SleepInhibitor.hpp"
#include "GlimSystem/Time/Clock.hpp"

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace glim::claude {

// The quota recovery of Claude Code sessions: the owner's switches, arming and cancelling, and one
// pass of the worker that continues a session stopped by a usage limit or a retryable API failure
// once that is due, over the session's own messaging socket. Every change of the state runs under
// a non-waiting file lock shared with other processes; a message is recorded as "sending" on disk
// before it leaves, so no attempt is ever sent twice. A cheap value; copies share the trace.
class QuotaRecovery {
public:
    using Job = QuotaRecoveryJob;
    using State = QuotaRecoveryState;
    using Deliver =
        std::function<void(const RecoverySession&, std::string_view messageID, std::string_view prompt)>;
    using Environment = std::map<std::string, std::string>;

    static constexpr std::string_view stateFileName = "claude-code.json";
    static constexpr std::string_view lockFileName = "recovery.lock";
    static constexpr std::string_view ownerFileName = "recovery.lock-owner.json";
    static constexpr double recentFailure = 86400;
    static constexpr double seriesLength = 86400;
    static constexpr std::int64_t attemptBudget = 3;
    static constexpr double confirmationGrace = 120;
    // Claude Code continues a quota-stopped session itself 30-90 s after the reset its server
    // reported; ours waits past that so that one of the two continues, never both.
    static constexpr double toolContinueGrace = 120;
    static constexpr std::chrono::seconds passInterval{15};
    static constexpr double incidentMargin = 30;
    static constexpr std::size_t keptIncidents = 12;
    static constexpr std::size_t sampleLimit = 2 * 1024 * 1024;
    static constexpr std::chrono::seconds sampleTimeLimit{5};

    struct Parts {
        std::string directory;
        RecoveryObserver observer;
        std::string usagePath;
        std::shared_ptr<RecoveryTrace> trace;
        Deliver deliver;
        std::shared_ptr<const Clock> clock = Clock::system();
        // Held while a retry waits and the owner asked to stay awake, on mains power only.
        std::shared_ptr<sys::SleepInhibitor> inhibitor =
            sys::logindSleepInhibitor("Glimagents", "Claude Code recovery retry pending");
        std::function<bool()> onMainsPower = [] { return sys::onMainsPower(); };
        // Run as `<stackSampler> -p <pid>`; prints every thread's stack.
        std::string stackSampler = "/usr/bin/eu-stack";
        // The base name of the application's executable, which the export samples.
        std::string applicationName = "glimagents";
        // Claude Code's folders and command; none by default.
        HarnessPresence claudeCode = HarnessPresence({}, {});
    };

    // The other recovery worker, as far as this one needs to know it.
    struct OtherWorker {
        // Whether one of its retries is pending at a date: the computer stays awake for it.
        std::function<bool(Date)> pending{};
        // Whether it keeps any job, in `jobFile`. May throw when the file cannot be read.
        std::function<bool()> hasJob{};
        std::string jobFile{};
    };

    // Reads Claude Code's folders as its adapter does; creates nothing.
    QuotaRecovery(const Configuration& configuration, const Environment& environment,
                  std::shared_ptr<const Clock> clock = Clock::system());
    explicit QuotaRecovery(Parts parts);

    const std::string& directory() const { return directory_; }
    const RecoveryObserver& observer() const { return observer_; }
    const std::string& usagePath() const { return usage_->path(); }
    RecoveryTrace& trace() const { return *trace_; }
    const Clock& clock() const { return *clock_; }

    // The saved flags, read without the lock; false without a state file.
    bool isEnabled() const;
    bool isKeepAwakeEnabled() const;

    void setEnabled(bool enabled);
    void setKeepAwakeEnabled(bool enabled);
    // All or nothing: every session is adopted anew at attempt 1, or nothing is written.
    void arm(const std::vector<std::string>& sessions, Date now);
    void cancel(const std::vector<std::string>& sessions);
    // What arming would do, with proof that each session's socket answers; writes nothing.
    std::string describeSessions(const std::vector<std::string>& sessions, Date now) const;
    std::vector<RecoveryJobSnapshot> jobSnapshots() const;
    std::string statusText() const;
    bool ownerIsOff() const;
    // Claude Code's cached usage, read once for each pass or operation that needs it; unchanged
    // bytes are not parsed again.
    std::optional<UsageSnapshot> readUsage() const;
    Job adopt(const RecoveryObservation& observation, const std::optional<Job>& existing, Date now,
              const std::optional<UsageSnapshot>& usage) const;

    // One pass of the worker.
    void tick(Date now);
    void lockedTick(State& state, Date now);
    RecoveryObservation observe(const std::string& sessionID, std::string_view stage);
    void advanceJobs(State& state, Date now, const std::optional<UsageSnapshot>& usage);
    static std::string recoveryPrompt(const std::vector<std::string>& failedChildren);
    // Whether a retry of a live session, or of the other recovery worker, is pending at `now` and
    // the owner asked to stay awake for it.
    bool needsKeepAwake(Date now, bool claudeCodeEnabled,
                        const std::function<bool(Date)>& otherPending) const;

    // The worker: a pass every 15 s of real time (suspended time included) until `stop`, with the
    // watchdog beside it and the sleep block held for exactly as long as a pass finds it needed.
    // While neither worker keeps a job and recovery is off or no Claude Code session runs, both
    // wait on the shared recheck of those places instead.
    void runWorker(bool claudeCodeEnabled, const OtherWorker& other, std::stop_token stop);

    // The facts a worker records as it starts.
    nlohmann::json workerStartFields(bool claudeCodeEnabled) const;
    // Every 15 s until `stop`, while the worker has work: incidents of stuck jobs, each with a
    // stack sample of this process unless the owner is off, and the watchdog's own heartbeat.
    void runWatchdog(bool claudeCodeEnabled, const OtherWorker& other, std::stop_token stop) const;
    // Writes a record for every job stuck past its margin that has none yet; keeps the 12 newest.
    std::vector<std::string> detectIncidents(Date now) const;
    // "available", "busy", "away", "off"; "unavailable" without a readable file, else "unreadable".
    std::string ownerStatusText() const;
    // One snapshot of every thread of `pid` into `path` (0600, at most 2 MiB); the sampler is
    // killed after 5 s. Gives {"file","pid","status"}, or {"pid","error"} when it cannot start.
    nlohmann::json captureStack(pid_t pid, const std::string& path) const;
    // The runtime's own steps, outside the worker's heartbeat.
    void traceEvent(std::string_view event) const;

    // The evidence as JSON text, or written with copies of the trace files and a sample of the
    // application into `directory`, which must not exist yet. Takes no lock and sends nothing.
    std::string saveDiagnostics(const std::optional<std::string>& directory) const;
    // A heartbeat with its age at `now` (seconds since 1970) and whether its process still exists.
    static nlohmann::json workerReport(nlohmann::json heartbeat, double now);

    // Runs `body` on the loaded state under the owner lock; the body saves what it changed.
    void withLockedState(std::string_view context, const std::function<void(State&)>& body);
    // Writes the state unless its bytes would not change.
    void saveState(const State& state);
    // The saved state without the lock: the empty state without a file.
    State readState() const;

private:
    std::string statePath() const;
    std::string stateDirectory() const;
    void record(std::string_view event, const nlohmann::json& fields = nlohmann::json::object()) const;
    void keepAwakePass(bool claudeCodeEnabled, const std::function<bool(Date)>& otherPending,
                       std::string& lastError);
    // A job of either worker is kept (or the state cannot be read, which a pass reports), or
    // recovery is on and Claude Code runs a session here.
    bool hasWork(bool claudeCodeEnabled, const OtherWorker& other) const;
    // Until hasWork; false when `stop` fires first.
    bool waitForWork(bool claudeCodeEnabled, const OtherWorker& other, std::stop_token stop) const;
    std::optional<nlohmann::json> incident(const Job& job, Date now) const;
    void trimIncidents() const;
    void advance(State& state, Job& job, Date now, const std::optional<UsageSnapshot>& usage);
    void dispatch(State& state, Job& job, const RecoveryObservation& observation, Date now);

    std::string directory_;
    RecoveryObserver observer_;
    std::shared_ptr<ClaudeUsageReader> usage_;
    std::shared_ptr<RecoveryTrace> trace_;
    Deliver deliver_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<sys::SleepInhibitor> inhibitor_;
    std::function<bool()> onMainsPower_;
    std::string stackSampler_;
    std::string applicationName_;
    HarnessPresence claudeCode_;
};

}  // namespace glim::claude
