/*
 * Joins Claude Code's quota recovery and a worker for other harnesses' sessions into one service.
 * The two halves share a state directory and call each other: the session worker asks the quota
 * recovery whether recovery is enabled, and the quota worker asks the session worker whether
 * retries are pending. run() drives both at once, while the snapshot, status text and cancel paths
 * go to each half in turn and combine the results.
 */
#include "GlimAdapters/Recovery/RecoveryService.hpp"

#include <utility>

#include "GlimAdapterPi/Recovery/PiRecoveryProvider.hpp"
#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimCore/Recovery/RecoveryStatus.hpp"
#include "GlimSystem/Concurrency/Task.hpp"

namespace glim::adapters {
namespace {

constexpr std::string_view otherHarnessLines[] = {
    "Additional recovery: pi (updated Glim extension; reload existing sessions).",
    "Codex: unavailable; the owning client does not expose a verified read of queued input.",
    "ZCode: unavailable; no verified input connection to the existing app session.",
    "Antigravity: unavailable; no verified connection for automatic continuation.",
};

// A fixed set that ignores the configuration: a harness is listed even when its adapter is turned
// off.
std::set<HarnessID> supportedHarnesses() {
    return {HarnessID{"claude-code"}, HarnessID{"pi"}};
}

// Both halves keep their files in the folder "recovery" of the state directory.
RecoveryService::Parts sharingTheFolderOf(claude::QuotaRecovery original, std::shared_ptr<const Clock> clock,
                                          bool includeOriginal,
                                          std::vector<std::shared_ptr<SessionRecoveryProvider>> providers) {
    // Read before original is moved into the result below; afterwards the moved-from object could
    // no longer be relied on for its path.
    std::string directory = original.directory();
    return {.original = std::move(original),
            .directory = std::move(directory),
            .providers = std::move(providers),
            .clock = std::move(clock),
            .includeOriginal = includeOriginal};
}

// One provider for pi's extension when the pi adapter is enabled.
std::vector<std::shared_ptr<SessionRecoveryProvider>> piProviders(const Configuration& configuration,
                                                                  const std::shared_ptr<const Clock>& clock) {
    // With an empty list the session worker is still created, just without a provider.
    if (!configuration.isAdapterEnabled("pi")) return {};
    return {std::make_shared<pi::PiRecoveryProvider>(configuration, clock)};
}

}  // namespace

// The clock is copied into each argument, not moved. Arguments are evaluated in no fixed order, so
// a move could leave another of them with a null pointer.
RecoveryService::RecoveryService(const Configuration& configuration,
                                 const claude::QuotaRecovery::Environment& environment,
                                 std::shared_ptr<const Clock> clock)
    : RecoveryService(sharingTheFolderOf(claude::QuotaRecovery(configuration, environment, clock), clock,
                                         configuration.isAdapterEnabled("claude-code"),
                                         piProviders(configuration, clock))) {}

// Members are initialised in the order of their declaration, and additional_ must stay last
// because it reads directory_ and original_. Its callback captures a copy of original_ instead of
// this, since the shared worker can outlive the service that made it.
RecoveryService::RecoveryService(Parts parts)
    : original_(std::move(parts.original)),
      directory_(std::move(parts.directory)),
      includeOriginal_(parts.includeOriginal),
      additional_(std::make_shared<SessionRecoveryWorker>(
          directory_, std::move(parts.providers), [original = original_] { return original.isEnabled(); },
          std::move(parts.clock))) {}

void RecoveryService::run(std::stop_token stop) const {
    // The session worker runs here until `stop`; leaving the scope stops and joins the quota worker.
    const Task quota([original = original_, includeOriginal = includeOriginal_, additional = additional_,
                      directory = directory_](std::stop_token stopQuota) mutable {
        // The task works on its own captured copies. The callbacks describe the other worker's
        // retries, and hasJob reads the document anew on each call, so jobs written after the
        // start are noticed.
        original.runWorker(
            includeOriginal,
            {.pending = [additional,
                         stopQuota](Date now) { return additional->hasPendingRecovery(now, stopQuota); },
             .hasJob = [directory] { return !RecoveryDocument::read(directory).jobs.empty(); },
             .jobFile = RecoveryDocument::path(directory)},
            stopQuota);
    });
    // Occupies the calling thread. If it throws, unwinding still destroys the quota task.
    additional_->run(std::move(stop));
}

RecoverySnapshot RecoveryService::snapshot() const {
    RecoverySnapshot result{.supportedHarnesses = supportedHarnesses()};
    try {
        const bool enabled = original_.isEnabled();
        const auto claudeCodeJobs = original_.jobSnapshots();
        const auto otherJobs = recovery::jobSnapshots(directory_);
        result.enabled = enabled;
        // The Claude Code jobs go in first, so if both halves hold a job for the same session, the
        // session worker's entry replaces the other.
        for (const auto* jobs : {&claudeCodeJobs, &otherJobs})
            for (const RecoveryJobSnapshot& job : *jobs) result.jobs.insert_or_assign(job.session, job);
    } catch (const std::exception&) {
        // Needed because enabled is already set if copying a job throws. Clearing both keeps a
        // half-filled result from looking complete; the supported harnesses remain.
        result.enabled.reset();
        result.jobs.clear();
        result.readError = std::string(readErrorText);
    }
    return result;
}

std::vector<std::string> RecoveryService::statusFiles() const {
    return {directory_, directory_ + "/" + std::string(claude::QuotaRecovery::stateFileName),
            RecoveryDocument::path(directory_)};
}

std::string RecoveryService::statusText() const {
    std::vector<std::string> parts{original_.statusText()};
    parts.insert(parts.end(), std::begin(otherHarnessLines), std::end(otherHarnessLines));
    parts.push_back(recovery::statusText(directory_));
    std::string text;
    for (const std::string& part : parts) {
        // Empty parts are skipped before the separator is added, so "A", "" and "B" give two lines
        // with no blank one between.
        if (part.empty()) continue;
        if (!text.empty()) text += '\n';
        text += part;
    }
    return text;
}

void RecoveryService::cancel(const std::vector<std::string>& sessions) {
    // Both halves get the full list, so the caller need not know which of them holds a session.
    recovery::cancelByOwner(sessions, directory_);
    original_.cancel(sessions);
}

}  // namespace glim::adapters
