/*
 * Builds the recovery object from the configuration and keeps its switches and jobs in one state
 * document. Changes go through withLockedState, which takes the lock, loads the state and hands it
 * to a body; the body calls saveState itself, so a body that throws before that call leaves the
 * file as it was. The status and snapshot readers skip the lock and rely on the file being
 * replaced atomically, so they see either the old document or the new one. Lock events go to the
 * shared trace, where a later reader can match acquisition, release and duration.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"

#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/Recovery/MessageDelivery.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFiles.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace glim::claude {

namespace fs = std::filesystem;

namespace {

// A state document holds a few jobs; this bounds a corrupt one.
constexpr std::size_t stateFileLimit = 16 * 1024 * 1024;

// Seconds on the monotonic clock. Only differences between two readings mean anything; setting the
// wall clock does not disturb them, which is why the lock duration is measured this way.
double uptime(const Clock& clock) {
    return std::chrono::duration<double>(clock.monotonic()).count();
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as present,
// and a later read of it fails instead of being taken for an empty state.
bool exists(const std::string& path) {
    return sys::lstat(path).has_value();
}

// The parts not set here, such as the inhibitor, the power check and the sampler, keep the
// defaults of Parts. The trace shares the clock given to the worker, so both date events alike.
QuotaRecovery::Parts partsFor(const Configuration& configuration,
                              const QuotaRecovery::Environment& environment,
                              std::shared_ptr<const Clock> clock) {
    const ClaudeCodeAdapter::Settings settings = ClaudeCodeAdapter::readSettings(configuration, environment);
    std::string state;
    try {
        state = filePath(configuration.stateDirectory());
    } catch (const std::exception&) {
        // A state directory that filePath refuses must not stop construction, so the configured
        // text is used with only its tilde expanded.
        state = expandingTilde(configuration.stateDirectoryPath);
    }
    const std::string directory = appendingPathComponent(state, "recovery");
    QuotaRecovery::Parts parts{
        directory,
        RecoveryObserver(settings.configurationDirectory),
        settings.usagePath,
        std::make_shared<RecoveryTrace>(RecoveryTrace::traceURL(),
                                        appendingPathComponent(directory, "diagnostics"),
                                        RecoveryTrace::defaultMaximumBytes, clock),
        MessageDelivery::deliver,
        clock};
    parts.claudeCode = ClaudeCodeAdapter::presence(settings, environment);
    return parts;
}

}  // namespace

QuotaRecovery::QuotaRecovery(const Configuration& configuration, const Environment& environment,
                             std::shared_ptr<const Clock> clock)
    : QuotaRecovery(partsFor(configuration, environment, std::move(clock))) {}

QuotaRecovery::QuotaRecovery(Parts parts)
    : directory_(std::move(parts.directory)),
      observer_(std::move(parts.observer)),
      usage_(std::make_shared<ClaudeUsageReader>(std::move(parts.usagePath))),
      trace_(std::move(parts.trace)),
      deliver_(std::move(parts.deliver)),
      clock_(std::move(parts.clock)),
      inhibitor_(std::move(parts.inhibitor)),
      onMainsPower_(std::move(parts.onMainsPower)),
      stackSampler_(std::move(parts.stackSampler)),
      applicationName_(std::move(parts.applicationName)),
      claudeCode_(std::move(parts.claudeCode)) {}

std::string QuotaRecovery::statePath() const {
    return appendingPathComponent(directory_, stateFileName);
}

// Undoes the "recovery" component that partsFor appends: "/a/state/recovery" gives "/a/state",
// where the owner status is looked up.
std::string QuotaRecovery::stateDirectory() const {
    return fs::path(directory_).parent_path().string();
}

void QuotaRecovery::record(std::string_view event, const nlohmann::json& fields) const {
    trace_->record(event, fields, true);
}

// A missing file is a normal first run and gives the empty state. A file that exists but cannot be
// read or decoded throws, so a damaged document is not mistaken for one without jobs and then
// overwritten.
QuotaRecovery::State QuotaRecovery::readState() const {
    const std::string path = statePath();
    if (!exists(path)) return State{};
    return State::decode(sys::readFile(path, stateFileLimit));
}

bool QuotaRecovery::isEnabled() const {
    if (!exists(directory_)) return false;
    return readState().enabled;
}

bool QuotaRecovery::isKeepAwakeEnabled() const {
    return readState().keepAwake.value_or(false);
}

// Gives up at once when the lock is held, so a caller must be ready for a RecoveryFailure. Since
// the lock is taken anew on each call, a body must not call setEnabled, arm or another method that
// locks.
void QuotaRecovery::withLockedState(std::string_view context, const std::function<void(State&)>& body) {
    sys::createDirectories(directory_, 0700);
    const std::string lockPath = appendingPathComponent(directory_, lockFileName);
    const std::string ownerPath = appendingPathComponent(directory_, ownerFileName);
    // Optional so that release can drop the lock at a chosen moment, before the closing record is
    // written, instead of at the end of the scope.
    std::optional<sys::FileLock> lock;
    try {
        lock.emplace(sys::FileLock::tryOnce(lockPath));
    } catch (const sys::FileLockBusyError&) {
        // The owner file tells who holds the lock. It may be absent, as the holder writes it after
        // locking and removes it before unlocking; an empty object is recorded then.
        record("lock_busy",
               {{"context", context},
                {"owner", RecoveryFiles::readObject(ownerPath).value_or(nlohmann::json::object())}});
        throw RecoveryFailure("Another recovery worker is updating state");
    } catch (const std::exception&) {
        throw RecoveryFailure("Cannot open recovery lock");
    }
    const double startedUptime = uptime(*clock_);
    RecoveryFiles::writeObject({{"acquired_at", clock_->now().unixSeconds()},
                                {"context", context},
                                {"pid", trace_->stamp().pid},
                                {"worker", trace_->worker()}},
                               ownerPath);
    record("lock_acquired", {{"context", context}});
    const auto release = [&] {
        // The owner file goes while the lock is still held. In the reverse order another process
        // could lock and write its own entry in between, and this call would delete that entry.
        sys::removeIfPresent(ownerPath);
        lock.reset();
        record("lock_released", {{"context", context}, {"duration", uptime(*clock_) - startedUptime}});
    };
    try {
        // Loaded only once the lock is held, so the body starts from the last change any other
        // process saved.
        State state = readState();
        body(state);
    } catch (...) {
        release();
        throw;
    }
    release();
}

void QuotaRecovery::saveState(const State& state) {
    const std::string path = statePath();
    const std::string bytes = state.encoded();
    try {
        // A failed read, as on the first save when no file exists, counts as a difference and
        // falls through to the write.
        if (sys::readFile(path, stateFileLimit) == bytes) return;
    } catch (const std::exception&) {
    }
    sys::writeFileAtomically(path, bytes, {.mode = 0600});
}

void QuotaRecovery::setEnabled(bool enabled) {
    withLockedState("setEnabled(_:)", [&](State& state) {
        state.enabled = enabled;
        if (!enabled) {
            for (auto& [session, job] : state.jobs) {
                // Only jobs that have sent nothing yet are cancelled. One that is sending, sent or
                // uncertain keeps its phase, because its message may already have left and the
                // outcome still has to be followed. Switching recovery on again does not revive
                // the cancelled ones.
                if (job.phase != RecoveryPhase::waiting && job.phase != RecoveryPhase::needsReset) continue;
                job.phase = RecoveryPhase::cancelled;
                job.detail = "Automatic recovery disabled";
            }
        }
        saveState(state);
    });
}

void QuotaRecovery::setKeepAwakeEnabled(bool enabled) {
    withLockedState("setKeepAwakeEnabled(_:)", [&](State& state) {
        state.keepAwake = enabled;
        saveState(state);
    });
}

bool QuotaRecovery::ownerIsOff() const {
    const std::optional<OwnerStatusFile::Saved> saved = OwnerStatusFile::readSaved(stateDirectory());
    if (!saved) return false;
    // No saved status means the owner is not off, but one that exists and cannot be understood
    // throws: neither answer may be guessed from it.
    if (!saved->status) throw RecoveryFailure("Owner status cannot be read");
    return *saved->status == OwnerStatus::off;
}

std::vector<RecoveryJobSnapshot> QuotaRecovery::jobSnapshots() const {
    if (!exists(directory_)) return {};
    std::vector<RecoveryJobSnapshot> snapshots;
    for (const auto& [session, job] : readState().jobs) {
        RecoveryJobSnapshot snapshot;
        snapshot.session = SessionID{ClaudeCodeAdapter::harnessID(), job.sessionID};
        // A phase this build does not know, for instance from a state written by another build, is
        // shown as unknown rather than failing the whole list.
        snapshot.phase = parseRecoveryJobPhase(job.phase).value_or(RecoveryJobSnapshot::Phase::unknown);
        snapshot.kind = parseRecoveryFailureKind(job.kind);
        snapshot.dueAt = job.dueAt;
        snapshot.dueIsUpperBound = job.dueIsCap.value_or(false);
        snapshot.scheduledAt = job.createdAt;
        snapshot.requiresEnabled = false;
        snapshot.attempt = job.attempt;
        snapshot.detail = job.detail;
        // Drops the six characters of the prefix: "agent-a1b2" becomes "a1b2", and a name without
        // the prefix stays whole.
        for (const std::string& child : job.failedChildren)
            snapshot.failedChildren.push_back(child.starts_with("agent-") ? child.substr(6) : child);
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

std::string QuotaRecovery::statusText() const {
    if (!exists(directory_)) return "Automatic recovery: off; no saved attempts";
    const State state = readState();
    std::string text = std::string("Automatic recovery: ") + (state.enabled ? "on" : "off");
    text += std::string("\nKeep Awake: ") + (state.keepAwake.value_or(false) ? "on" : "off") +
            " (AC power during pending retries)";
    text += "\nSupported: " + ClaudeCodeAdapter::harnessID().rawValue + " local sessions.";
    for (const auto& [session, job] : state.jobs) {
        text += "\n" + job.sessionID + "  " + job.phase + "  attempt " + std::to_string(job.attempt) +
                "/3  " + (job.dueAt ? ISO8601::formatSeconds(*job.dueAt) : "awaiting a reported reset") +
                "\n  " + job.detail;
    }
    return text;
}

}  // namespace glim::claude
