/*
 * Watches the recovery jobs for deliveries that are late or stuck and leaves evidence on disk.
 * runWatchdog() calls detectIncidents(), which reads the state, writes one JSON file per overdue
 * job into the trace directory and trims old ones; for the files just written it then samples the
 * stack of its own process. It changes no job, so the worker loop remains the one that moves them.
 * The remaining functions supply context for the trace, such as the executable's hash and the
 * owner status.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"

#include "GlimAdapterClaudeCode/Recovery/RecoveryFiles.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace glim::claude {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t stateFileLimit = 16 * 1024 * 1024;
// Seconds a written message may go unanswered before it counts as late; incidentMargin comes on
// top.
constexpr double sentConfirmation = 90;
// Seconds after the attempt during which an uncertain delivery is still worth an incident.
constexpr double uncertainWindow = 900;

std::string operatingSystem() {
    const std::optional<sys::KernelIdentity> kernel = sys::kernelIdentity();
    if (!kernel) return "unknown";
    return kernel->system + " " + kernel->release + " " + kernel->version;
}

// Under Yama's "restricted" ptrace a process may be read only by its ancestors or whom it names.
bool ptraceRestricted() {
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    int value = 0;
    return scope >> value && value == 1;
}

// Swaps the ending and keeps the dot, so incident-ab.json gives incident-ab.sample.txt. The path
// must end in "json". trimIncidents() uses the same rule to find the sample that belongs to an
// incident.
std::string sampleName(const std::string& incidentPath) {
    return incidentPath.substr(0, incidentPath.size() - std::string_view("json").size()) + "sample.txt";
}

}  // namespace

nlohmann::json QuotaRecovery::workerStartFields(bool claudeCodeEnabled) const {
    std::error_code error;
    // On Linux the link of a replaced or deleted executable ends in " (deleted)". Hashing that
    // path then fails, and the digest stays "unknown" while the path is still reported.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    std::string digest = "unknown";
    if (!error) {
        try {
            digest = sys::hexEncode(sys::sha256File(executable.string()));
        } catch (const std::exception&) {
        }
    }
    return {{"observe_sessions", claudeCodeEnabled},
            {"version", GLIM_VERSION},
            {"build", "unknown"},
            {"executable", error ? std::string("unknown") : executable.string()},
            {"executable_sha256", digest},
            {"os", operatingSystem()}};
}

// Gives the trimmed file text when it parses, "unavailable" when it can't be read and "unreadable"
// when it can't be parsed, so an incident shows which of these it was. The file lies beside the
// recovery directory, in its parent.
std::string QuotaRecovery::ownerStatusText() const {
    std::string text;
    try {
        text = sys::readFile(OwnerStatusFile::path(fs::path(directory_).parent_path().string()),
                             OwnerStatusFile::maximumBytes);
    } catch (const std::exception&) {
        return "unavailable";
    }
    const std::optional<OwnerStatus> status = parseOwnerStatus(sys::trimmed(text));
    return status ? std::string(sys::trimmed(text)) : "unreadable";
}

void QuotaRecovery::traceEvent(std::string_view event) const {
    trace_->record(event, nlohmann::json::object(), false);
}

// Picks a reference time and a reason by phase, then reports the job once it is at least
// incidentMargin past that time. Phases not listed leave the time empty and give no incident, and
// so does a job still waiting without a due time.
std::optional<nlohmann::json> QuotaRecovery::incident(const Job& job, Date now) const {
    std::optional<Date> due;
    std::string reason;
    if (job.phase == RecoveryPhase::waiting || job.phase == RecoveryPhase::needsReset) {
        due = job.dueAt;
        reason = "overdue_without_dispatch";
    } else if (job.phase == RecoveryPhase::sending) {
        due = job.attemptedAt;
        reason = "delivery_stuck";
    } else if (job.phase == RecoveryPhase::sent && job.attemptedAt) {
        // A message sent at 1000 is expected to be confirmed by 1090, and the lateness counts from
        // there.
        due = job.attemptedAt->advanced(sentConfirmation);
        reason = "unconfirmed_delivery";
    } else if (job.phase == RecoveryPhase::uncertain && job.attemptedAt &&
               now.secondsSince(*job.attemptedAt) < uncertainWindow) {
        due = job.attemptedAt;
        reason = "uncertain_delivery";
    }
    if (!due || now.secondsSince(*due) < incidentMargin) return std::nullopt;
    // A missing path or an unreadable file becomes an empty object, so the incident keeps all its
    // keys.
    const auto object = [](const std::optional<std::string>& path) {
        return (path ? RecoveryFiles::readObject(*path) : std::nullopt).value_or(nlohmann::json::object());
    };
    nlohmann::json recent = nlohmann::json::array();
    for (nlohmann::json& record : trace_->recentRecords()) recent.push_back(std::move(record));
    return nlohmann::json{{"reason", reason},
                          {"at", now.unixSeconds()},
                          {"late_seconds", now.secondsSince(*due)},
                          {"due", due->unixSeconds()},
                          {"job", toJson(job)},
                          {"heartbeat", object(trace_->heartbeatURL())},
                          {"lifecycle", object(trace_->lifecycleURL())},
                          {"owner_status", ownerStatusText()},
                          {"lock_owner", object(appendingPathComponent(directory_, ownerFileName))},
                          {"recent_events", recent}};
}

// Returns the paths of the incidents written by this call, for which runWatchdog() then captures
// stacks. Without a trace directory, or with a state that can't be read, it returns none.
std::vector<std::string> QuotaRecovery::detectIncidents(Date now) const {
    if (!trace_->directory()) return {};
    State state;
    try {
        state = readState();
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> written;
    for (const auto& [session, job] : state.jobs) {
        const std::optional<nlohmann::json> record = incident(job, now);
        if (!record) continue;
        // One failure of one session is one incident per worker, whatever it shows later.
        const sys::Sha256Digest digest = sys::sha256(job.sessionID + ":" + job.failureMarker);
        // Twelve bytes of the digest give 24 hex digits. The name is the same on every pass for
        // the same failure and worker, which is what the check for an existing file relies on.
        const std::string name =
            "incident-" + sys::hexEncode(std::span(digest).first(12)) + "-" + trace_->worker() + ".json";
        const std::string path = appendingPathComponent(*trace_->directory(), name);
        if (sys::lstat(path)) continue;
        RecoveryFiles::writeObject(*record, path);
        // Looks for the file instead of assuming that the write worked, so only incidents really
        // on disk get a stack sample.
        if (sys::lstat(path)) written.push_back(path);
        trace_->record("watchdog_incident", {{"session", job.sessionID}, {"file", name}}, false);
    }
    trimIncidents();
    return written;
}

// Keeps the newest keptIncidents files and deletes the rest with their samples. The trace
// directory must be set, which detectIncidents() has checked. If it can't be listed, the loop sees
// no entries and nothing is deleted.
void QuotaRecovery::trimIncidents() const {
    std::vector<std::pair<Date, std::string>> incidents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(*trace_->directory(), error)) {
        const std::string name = entry.path().filename().string();
        // Samples end in .txt and are not counted here; they go together with their incident
        // below.
        if (name.starts_with("incident-") && entry.path().extension() == ".json")
            incidents.emplace_back(RecoveryFiles::modificationDate(entry.path().string()),
                                   entry.path().string());
    }
    // Newest first. The dates were read once into the list, so a file changing meanwhile can't
    // upset the order during sorting.
    std::sort(incidents.begin(), incidents.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t index = keptIncidents; index < incidents.size(); ++index) {
        sys::removeIfPresent(incidents[index].second);
        sys::removeIfPresent(sampleName(incidents[index].second));
    }
}

void QuotaRecovery::runWatchdog(bool claudeCodeEnabled, const OtherWorker& other,
                                std::stop_token stop) const {
    // Waits on the same condition as the worker loop, so the watchdog is quiet while there is no
    // work.
    while (waitForWork(claudeCodeEnabled, other, stop)) {
        for (const std::string& path : detectIncidents(clock_->now())) {
            if (stop.stop_requested()) break;
            // With the owner off the incident file stays, but no stack is sampled.
            if (ownerStatusText() == "off") continue;
            trace_->record("stack_capture_finished", captureStack(sys::currentProcessId(), sampleName(path)),
                           false);
        }
        if (trace_->directory()) {
            // Rewritten every round, so its time shows when the watchdog last got this far.
            RecoveryFiles::writeObject(
                {{"at", clock_->now().unixSeconds()},
                 {"pid", sys::currentProcessId()},
                 {"worker", trace_->worker()}},
                appendingPathComponent(*trace_->directory(), trace_->worker() + ".watchdog.json"));
        }
        if (!clock_->sleepForContinuous(passInterval, stop)) return;
    }
}

// Runs the stack sampler on a process and stores its output under the given path. Output size and
// run time are limited, so a sampler that hangs can't hold up the watchdog for good. A sampler
// that doesn't start yields a record with the error instead of an exception.
nlohmann::json QuotaRecovery::captureStack(pid_t pid, const std::string& path) const {
    sys::ProcessOptions options;
    options.arguments = {stackSampler_, "-p", std::to_string(pid)};
    options.stdoutLimit = sampleLimit;
    options.standardError = sys::ErrorOutput::discard;
    options.timeLimit = sampleTimeLimit;
    options.groupAfterExit = sys::GroupAfterExit::kill;
    // The sampler is a child of this process, not an ancestor, so in restricted mode it may read
    // this process only once it has been named.
    const bool nameTracer = pid == sys::currentProcessId() && ptraceRestricted();
    std::optional<sys::Process> sampler;
    try {
        sampler.emplace(sys::Process::start(options));
    } catch (const std::exception& error) {
        return {{"pid", pid}, {"error", error.what()}};
    }
    // Naming needs the sampler's pid, so it can happen only after the start.
    if (nameTracer) sys::permitTracer(sampler->pid());
    const sys::ProcessResult result = sampler->wait();
    // Withdraws the permission as soon as the sampler has ended.
    if (nameTracer) sys::permitTracer(0);
    try {
        sys::writeFileAtomically(path, result.standardOutput, {.mode = 0600});
    } catch (const std::exception&) {
    }
    return {{"file", fs::path(path).filename().string()}, {"pid", pid}, {"status", result.status.value}};
}

}  // namespace glim::claude
