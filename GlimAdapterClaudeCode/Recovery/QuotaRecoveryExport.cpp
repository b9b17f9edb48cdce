/*
 * Gathers the evidence of recovery into one JSON report and, when given a directory, saves it
 * there with copies of the trace files and a stack sample. The report is complete before anything
 * is written, so an unreadable state fails the export without leaving a folder behind. Worker
 * heartbeats are ordered newest first, and that order later decides which application process is
 * sampled. Trace files can change while this runs, so missing or unreadable ones are left out.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"

#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFiles.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace glim::claude {

namespace fs = std::filesystem;

namespace {

// The value is checked as 64 bits before it is narrowed. A pid of 3000000000 in a damaged file
// gives no pid, where a bare cast could turn it into the number of an unrelated process.
std::optional<pid_t> pidOf(const nlohmann::json& record) {
    const auto found = record.find("pid");
    if (found == record.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

// Falls back to an empty object, so callers can look up fields without first checking that the
// heartbeat has the expected shape.
nlohmann::json latestOf(const nlohmann::json& heartbeat) {
    const auto found = heartbeat.find("latest");
    return found != heartbeat.end() && found->is_object() ? *found : nlohmann::json::object();
}

// Chooses which trace files go into the export by name, so unrelated files lying in the trace
// directory are not carried along.
bool copied(const std::string& name) {
    return name.starts_with("worker-") || name.starts_with("incident-") ||
           name.ends_with(".heartbeat.json") || name.ends_with(".watchdog.json") ||
           name.ends_with(".lifecycle.json");
}

}  // namespace

nlohmann::json QuotaRecovery::workerReport(nlohmann::json heartbeat, double now) {
    const nlohmann::json latest = latestOf(heartbeat);
    const auto at = latest.find("at");
    // A latest event at 100 with now at 130 gives an age of 30. Without a numeric time the age is
    // 0, so a 0 may also mean that the time is unknown.
    heartbeat["heartbeat_age_seconds"] =
        at != latest.end() && at->is_number() ? now - at->get<double>() : 0.0;
    // The field is left out when no usable pid was recorded, which keeps "unknown" apart from
    // "gone".
    if (const std::optional<pid_t> pid = pidOf(latest)) heartbeat["pid_exists"] = sys::processExists(*pid);
    return heartbeat;
}

std::string QuotaRecovery::saveDiagnostics(const std::optional<std::string>& directory) const {
    const std::string traceDirectory =
        trace_->directory().value_or(appendingPathComponent(directory_, "diagnostics"));
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a directory that does not exist yields no entries instead of throwing,
    // and the report is still made from the state and the lock owner.
    for (const auto& entry : fs::directory_iterator(traceDirectory, error))
        names.push_back(entry.path().filename().string());
    const auto inTrace = [&](const std::string& name) {
        return appendingPathComponent(traceDirectory, name);
    };

    const double now = clock_->now().unixSeconds();
    std::vector<std::pair<Date, std::string>> heartbeats;
    for (const std::string& name : names)
        if (name.ends_with(".heartbeat.json"))
            heartbeats.emplace_back(RecoveryFiles::modificationDate(inTrace(name)), name);
    // Dates are read once before sorting, so a heartbeat rewritten meanwhile cannot make the
    // comparison inconsistent.
    std::stable_sort(heartbeats.begin(), heartbeats.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    nlohmann::json workers = nlohmann::json::array();
    for (const auto& [date, name] : heartbeats)
        if (std::optional<nlohmann::json> heartbeat = RecoveryFiles::readObject(inTrace(name)))
            workers.push_back(workerReport(std::move(*heartbeat), now));
    nlohmann::json watchdogs = nlohmann::json::array();
    std::vector<std::string> incidents;
    for (const std::string& name : names) {
        if (name.ends_with(".watchdog.json"))
            if (std::optional<nlohmann::json> watchdog = RecoveryFiles::readObject(inTrace(name)))
                watchdogs.push_back(*watchdog);
        if (name.starts_with("incident-")) incidents.push_back(name);
    }
    // Directory order is unspecified; sorting the names makes the list the same from one export to
    // the next.
    std::sort(incidents.begin(), incidents.end());

    const nlohmann::json report = {
        {"captured_at", clock_->now().unixSeconds()},
        {"owner_status", ownerStatusText()},
        {"workers", workers},
        {"watchdog", watchdogs},
        {"lock_owner", RecoveryFiles::readObject(appendingPathComponent(directory_, ownerFileName))
                           .value_or(nlohmann::json::object())},
        {"state", toJson(readState())},
        {"incidents", incidents}};
    const std::string text =
        json::writeJson(report, {json::KeyOrder::sorted, json::Layout::pretty, json::Slashes::escaped});
    // Without a directory the text is the whole result and nothing is written to disk.
    if (!directory) return text;

    // Refuses anything under that name, even an empty folder or a dangling link, before the parent
    // folders are created. The mkdir below decides the case where the name appears after this
    // check.
    if (sys::lstat(*directory))
        throw RecoveryFailure("Diagnostic output already exists; choose a new directory");
    fs::create_directories(fs::path(*directory).parent_path());
    // A plain mkdir: a folder that appeared meanwhile is refused, never written into.
    try {
        sys::mkdir(*directory, 0700);
    } catch (const sys::SystemError& error) {
        if (error.code() == EEXIST)
            throw RecoveryFailure("Diagnostic output already exists; choose a new directory");
        throw;
    }
    sys::writeFileAtomically(appendingPathComponent(*directory, "report.json"), text, {.mode = 0600});
    for (const std::string& name : names) {
        if (!copied(name)) continue;
        // The error code keeps one failed copy, such as an incident trimmed since the listing,
        // from ending the export; the remaining files are still copied.
        fs::copy_file(inTrace(name), appendingPathComponent(*directory, name), error);
    }
    for (const nlohmann::json& worker : workers) {
        const nlohmann::json latest = latestOf(worker);
        const std::optional<pid_t> pid = pidOf(latest);
        if (!pid || latest.value("process", std::string()) != applicationName_) continue;
        // A pid from an old heartbeat may by now belong to another program, so the running
        // executable's base name must match too before its stack is sampled.
        const std::optional<sys::ProcessFacts> facts = sys::processInfo(*pid);
        if (!facts || !facts->executablePath ||
            fs::path(*facts->executablePath).filename() != applicationName_)
            continue;
        // The result of captureStack is saved in either case, so a sampler that could not start
        // leaves its error in sample-status.json.
        RecoveryFiles::writeObject(captureStack(*pid, appendingPathComponent(*directory, "app.sample.txt")),
                                   appendingPathComponent(*directory, "sample-status.json"));
        // One sample is enough, and a second would reuse the same two file names. As workers are
        // sorted newest first, it is the matching process with the freshest heartbeat.
        break;
    }
    return "Recovery evidence saved to " + *directory + ". No recovery worker started or message sent.";
}

}  // namespace glim::claude
