/*
 * Keeps the evidence of one worker: a log with one JSON line per event, and two small summary
 * files, heartbeat and lifecycle, rewritten from memory as events arrive. record is the way in:
 * under one lock it prepares the folder on first use, appends the line and then updates one or
 * both summaries. Preparing the folder also clears out the files of older workers that no longer
 * run. Without a log path nothing is recorded, and failed writes are dropped.
 */
#include "GlimAdapterClaudeCode/Recovery/RecoveryTrace.hpp"

#include "GlimAdapterClaudeCode/Recovery/RecoveryFiles.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace glim::claude {

namespace fs = std::filesystem;

namespace {

// Both builds the file names and recognises them: prepareDirectory cuts it off to get the worker's
// UUID back.
constexpr std::string_view heartbeatSuffix = ".heartbeat.json";

double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string joined(const std::string& directory, std::string_view name) {
    return (fs::path(directory) / name).string();
}

// "worker-<digits>-<base>.jsonl" or the same with ".previous".
bool isWorkerLogOf(std::string_view name, std::string_view base) {
    constexpr std::string_view prefix = "worker-";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    const std::size_t digits = name.find_first_not_of("0123456789");
    // Needs at least one digit with a hyphen right after the digits: "worker--x" and "worker-12"
    // both fail.
    if (digits == 0 || digits == std::string_view::npos || name[digits] != '-') return false;
    name.remove_prefix(digits + 1);
    if (!name.starts_with(base)) return false;
    name.remove_prefix(base.size());
    // Comparing the whole rest keeps out a name that merely begins with the base.
    return name == ".jsonl" || name == ".jsonl.previous";
}

}  // namespace

RecoveryTrace::Stamp RecoveryTrace::Stamp::current() {
    Stamp stamp;
    stamp.pid = sys::currentProcessId();
    const std::optional<sys::ProcessFacts> facts = sys::processInfo(stamp.pid);
    // The file name of the executable is preferred; the process name serves only when the path is
    // unknown.
    if (facts && facts->executablePath)
        stamp.process = fs::path(*facts->executablePath).filename().string();
    else if (facts)
        stamp.process = facts->name;
    return stamp;
}

RecoveryTrace::RecoveryTrace(std::optional<std::string> url, std::optional<std::string> directory,
                             std::uint64_t maximumBytes, std::shared_ptr<const Clock> clock, Stamp stamp)
    : worker_(UUID::random().uuidString()),
      maximumBytes_(maximumBytes),
      clock_(std::move(clock)),
      stamp_(std::move(stamp)) {
    // The folder is settled first because url is moved from below. An explicit folder wins;
    // otherwise "/tmp/t/a.jsonl" gives "/tmp/t". With neither argument both members stay empty and
    // record does nothing.
    if (directory)
        directory_ = std::move(directory);
    else if (url)
        directory_ = fs::path(*url).parent_path().string();
    if (url)
        url_ = std::move(url);
    else if (directory_)
        url_ = joined(*directory_, "worker-" + std::to_string(stamp_.pid) + "-" + worker_ + ".jsonl");
}

std::optional<std::string> RecoveryTrace::traceURL() {
    const char* value = std::getenv("GLIMAGENTS_RECOVERY_TRACE");
    // A variable that is set but empty counts as not set.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> RecoveryTrace::heartbeatURL() const {
    if (!directory_) return std::nullopt;
    return joined(*directory_, worker_ + std::string(heartbeatSuffix));
}

std::optional<std::string> RecoveryTrace::lifecycleURL() const {
    if (!directory_) return std::nullopt;
    return joined(*directory_, worker_ + ".lifecycle.json");
}

void RecoveryTrace::record(std::string_view event, const nlohmann::json& fields, bool heartbeat) {
    if (!url_) return;
    // Taken before the clock is read, so lines reach the log in the order of their readings. It
    // also covers the prepared flag and both summaries.
    std::lock_guard lock(mutex_);
    const double at = clock_->now().unixSeconds();
    // Has to come before append, which creates the file but not its folder.
    if (!prepared_) prepareDirectory();
    const nlohmann::json record = {{"at", at},
                                   {"event", event},
                                   {"fields", fields.is_object() ? fields : nlohmann::json::object()},
                                   {"pid", stamp_.pid},
                                   {"process", stamp_.process},
                                   {"uptime", seconds(clock_->monotonic())},
                                   {"worker", worker_}};
    std::string line;
    try {
        line =
            json::writeJson(record, {json::KeyOrder::sorted, json::Layout::compact, json::Slashes::escaped});
    } catch (const std::exception&) {
        // An event that cannot be written as JSON leaves no trace in the summaries either.
        return;
    }
    line += '\n';
    append(line);
    summarise(record, event, heartbeat);
}

// Rotates before writing, and keeps one older log. With a maximum of 1000 bytes and 950 in the
// file, a line of 50 still fits, while one of 60 moves the log to ".previous" and starts a new
// one. A single line above the maximum is written all the same.
void RecoveryTrace::append(const std::string& line) {
    const std::string& log = *url_;
    try {
        if (const std::optional<sys::PathInfo> info = sys::lstat(log);
            info && info->size + line.size() > maximumBytes_) {
            const std::string previous = log + ".previous";
            sys::removeIfPresent(previous);
            sys::rename(log, previous);
        }
    } catch (const std::exception&) {
    }
    try {
        const sys::FileDescriptor file =
            sys::open(log, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        sys::tryWriteAll(file.get(), line);
    } catch (const sys::SystemError&) {
    }
}

// Heartbeat events overwrite a fixed set of keys. Other events are kept under their own name, the
// latest of each.
void RecoveryTrace::summarise(const nlohmann::json& record, std::string_view event, bool heartbeat) {
    const std::string traceName = fs::path(*url_).filename().string();
    // The record is const, and reading a missing key of a const JSON object is undefined; hence
    // the contains checks below.
    const nlohmann::json& fields = record["fields"];
    if (heartbeat) {
        heartbeat_["latest"] = record;
        heartbeat_["trace"] = traceName;
        if (event == "worker_started") {
            heartbeat_["started_at"] = record["at"];
            heartbeat_["build"] = fields;
        } else if (event == "tick_started") {
            heartbeat_["tick_started_at"] = record["at"];
        } else if (event == "tick_finished") {
            heartbeat_["tick_finished_at"] = record["at"];
        } else if (event == "sleep_started") {
            if (fields.contains("expected_wake_uptime"))
                heartbeat_["expected_wake_uptime"] = fields["expected_wake_uptime"];
            // Wall-clock time, worked out here; expected_wake_uptime above is taken over as the
            // event gives it.
            heartbeat_["expected_wake_at"] = record["at"].get<double>() + wakeInterval;
        } else if (event == "sleep_finished") {
            if (fields.contains("lateness")) heartbeat_["wake_lateness"] = fields["lateness"];
        } else if (event == "loop_error") {
            heartbeat_["last_error"] = record;
        }
        if (const auto path = heartbeatURL()) RecoveryFiles::writeObject(heartbeat_, *path);
        return;
    }
    // Stays in the log only.
    if (event == "watchdog_incident") return;
    lifecycle_[std::string(event)] = record;
    if (const auto path = lifecycleURL()) RecoveryFiles::writeObject(lifecycle_, *path);
    // Until worker_started arrives, other events fill the heartbeat file. prepareDirectory finds
    // workers by that file and reads the process ID from its latest record.
    if (!heartbeat_.contains("started_at")) {
        heartbeat_["latest"] = record;
        heartbeat_["trace"] = traceName;
        if (const auto path = heartbeatURL()) RecoveryFiles::writeObject(heartbeat_, *path);
    }
}

void RecoveryTrace::prepareDirectory() {
    // Set before any work, so a folder that cannot be prepared is not tried again at every event.
    prepared_ = true;
    if (!directory_) return;
    try {
        sys::createDirectories(*directory_, 0700);
    } catch (const std::exception&) {
    }
    std::vector<fs::path> heartbeats;
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(*directory_, error)) {
        const std::string name = entry.path().filename().string();
        names.push_back(name);
        if (name.ends_with(heartbeatSuffix)) heartbeats.push_back(entry.path());
    }
    std::stable_sort(heartbeats.begin(), heartbeats.end(), [](const fs::path& a, const fs::path& b) {
        // Newest first. A file whose time cannot be read gets the distant past and sorts to the
        // end, among those to be removed.
        return RecoveryFiles::modificationDate(a.string()) > RecoveryFiles::modificationDate(b.string());
    });
    // The newest keptWorkers heartbeats are passed over whatever their state; were it 3, five
    // files would leave indices 3 and 4 to look at.
    for (std::size_t index = keptWorkers; index < heartbeats.size(); ++index) {
        const std::string name = heartbeats[index].filename().string();
        const std::string base = name.substr(0, name.size() - heartbeatSuffix.size());
        // Only a worker's own files go, and only those named after it: a stray name such as
        // ".heartbeat.json" must not take the whole folder with it.
        if (!UUID::parse(base)) continue;
        const std::optional<nlohmann::json> summary = RecoveryFiles::readObject(heartbeats[index].string());
        if (summary && summary->contains("latest") && (*summary)["latest"].is_object()) {
            const nlohmann::json& latest = (*summary)["latest"];
            if (latest.contains("pid") && latest["pid"].is_number_integer()) {
                const auto pid = latest["pid"].get<std::int64_t>();
                // A worker that still runs keeps its files, however old. A number too large for a
                // process ID counts as not running, as does a summary that cannot be read.
                if (pid <= INT32_MAX && sys::processExists(static_cast<pid_t>(pid))) continue;
            }
        }
        // Goes through the names collected earlier, so nothing is removed while the folder is
        // being listed. The prefix covers both summaries, the second test the logs, whose names
        // begin with "worker-".
        for (const std::string& entry : names) {
            if (entry.starts_with("incident-")) continue;
            if (entry.starts_with(base) || isWorkerLogOf(entry, base))
                sys::removeIfPresent(joined(*directory_, entry));
        }
    }
}

// Gives the last records of the current log, oldest first; the ".previous" log is not read. Lines
// that are no JSON object still take up a place among the last recentRecordCount, so fewer records
// may come back.
std::vector<nlohmann::json> RecoveryTrace::recentRecords() const {
    std::vector<nlohmann::json> records;
    if (!url_) return records;
    std::ifstream file(*url_);
    if (!file) return records;
    std::deque<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(std::move(line));
        // Dropping the oldest line at once keeps memory bounded by the count, not by the length of
        // the log.
        if (lines.size() > recentRecordCount) lines.pop_front();
    }
    for (const std::string& line : lines)
        if (std::optional<nlohmann::json> record = json::objectFrom(line))
            records.push_back(std::move(*record));
    return records;
}

}  // namespace glim::claude
