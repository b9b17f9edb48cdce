/*
 * Turns the stored jobs into snapshots or plain text and lets the owner cancel scheduled ones. The
 * two reading functions load the document without the lock; cancelByOwner() holds it from before
 * its read until after its write, so a worker pass cannot change the file in between.
 */
#include "GlimCore/Recovery/RecoveryStatus.hpp"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include <fmt/format.h>

#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimCore/Time/ISO8601.hpp"

namespace glim::recovery {

using Phase = RecoveryJobSnapshot::Phase;

std::vector<RecoveryJobSnapshot> jobSnapshots(const std::string& directory) {
    std::vector<RecoveryJobSnapshot> snapshots;
    for (const auto& [key, job] : RecoveryDocument::read(directory).jobs) {
        snapshots.push_back(RecoveryJobSnapshot{
            .session = {HarnessID{job.provider}, job.observation.sessionID},
            .phase = parseRecoveryJobPhase(job.phase).value_or(Phase::unknown),
            .kind = job.observation.failureKind,
            .dueAt = job.due,
            .dueIsUpperBound = false,
            .scheduledAt = job.observation.failedAt,
            .requiresEnabled = true,
            .attempt = job.attempt,
            .detail = job.detail,
            .failedChildren = {},
        });
    }
    return snapshots;
}

std::string statusText(const std::string& directory) {
    const RecoveryState state = RecoveryDocument::read(directory);
    std::vector<const RecoveryJob*> jobs;
    for (const auto& [key, job] : state.jobs) jobs.push_back(&job);
    // The map is ordered by the joined key, which can differ from this order: "a-b:x" sorts before
    // "a:x" because '-' precedes ':', while provider "a" sorts before "a-b".
    std::sort(jobs.begin(), jobs.end(), [](const RecoveryJob* a, const RecoveryJob* b) {
        return std::tie(a->provider, a->observation.sessionID) <
               std::tie(b->provider, b->observation.sessionID);
    });
    std::string text;
    for (const RecoveryJob* job : jobs) {
        if (!text.empty()) text += "\n";
        const std::string due = job->due ? ISO8601::formatSeconds(*job->due) : "awaiting reported reset";
        text += fmt::format("{} {}  {}  attempt {}/3  {}\n  {}", job->provider, job->observation.sessionID,
                            job->phase, job->attempt, due, job->detail);
    }
    return text;
}

void cancelByOwner(const std::vector<std::string>& sessions, const std::string& directory) {
    std::error_code missing;
    // Comes before the lock, whose file lies in this directory. The error_code form makes a failed
    // check count as missing instead of throwing.
    if (!std::filesystem::exists(directory, missing)) return;
    const sys::FileLock lock = RecoveryDocument::lock(directory);
    RecoveryState state = RecoveryDocument::read(directory);
    for (auto& [key, job] : state.jobs) {
        const bool named =
            std::find(sessions.begin(), sessions.end(), job.observation.sessionID) != sessions.end();
        // Only the session identifier is compared, so jobs of two providers that share one are
        // both cancelled. Jobs in other phases keep their phase and detail.
        if (!named || !job.isScheduled()) continue;
        job.setPhase(Phase::cancelled);
        job.detail = "Cancelled by owner";
    }
    RecoveryDocument::write(directory, state);
}

}  // namespace glim::recovery
