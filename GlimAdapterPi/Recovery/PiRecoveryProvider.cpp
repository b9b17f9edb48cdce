/*
 * Presents the session reports in the recovery folder as observations and hands a continuation to
 * pi by writing a command file and polling for its receipt. Observing also cleans the folder: it
 * deletes old receipts and the reports of ended processes. Delivering does not rely on the
 * observation it is given; it reads the session's report again and writes the command only if the
 * failure is still the same. The folder is the only state the two share, so either can meet files
 * that another process has just added or removed.
 */
#include "GlimAdapterPi/Recovery/PiRecoveryProvider.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "GlimAdapterPi/Adapter/PiSettings.hpp"
#include "GlimAdapterPi/Recovery/PiRecoveryFiles.hpp"
#include "GlimCore/Recovery/SessionRecoveryObservation.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/FileCalls.hpp"

namespace glim::pi {
namespace {

namespace files = PiRecoveryFiles;

// Brings the injected clock's time into the type of file modification times, so the age of a
// receipt follows that clock.
std::chrono::system_clock::time_point wallTime(Date date) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(date.unixSeconds())));
}

// The process fields, modelKey and approvalWaiting are left behind, so deliver has to read the
// report again to learn whether an approval is pending.
SessionRecoveryObservation observation(const files::Report& report) {
    return {.sessionID = report.sessionID,
            .incarnation = report.incarnation,
            .marker = report.marker,
            .state = report.state,
            .failureKind = report.failureKind,
            .failedAt = report.failedAt,
            .retryAt = report.retryAt,
            .detail = report.detail};
}

}  // namespace

PiRecoveryProvider::PiRecoveryProvider(const Configuration& configuration, std::shared_ptr<const Clock> clock)
    : PiRecoveryProvider(PiSettings::recoveryDirectory(configuration), std::move(clock)) {}

// A null clock falls back to the system clock, so clock_ can be used without a test.
PiRecoveryProvider::PiRecoveryProvider(std::string directory, std::shared_ptr<const Clock> clock)
    : directory_(std::move(directory)), clock_(clock ? std::move(clock) : Clock::system()) {}

std::vector<SessionRecoveryObservation> PiRecoveryProvider::observations(std::stop_token) {
    // A folder that does not exist yet means no sessions; listing it would throw.
    if (!sys::entryExists(directory_)) return {};
    const auto now = wallTime(clock_->now());
    std::vector<SessionRecoveryObservation> found;
    for (const files::Entry& entry : files::list(directory_)) {
        if (entry.name.starts_with("receipt-") && entry.name.ends_with(".json")) {
            // A receipt also blocks reuse of its message id in deliver, and removing it ends that.
            // One aged exactly an hour stays, one of 61 minutes goes.
            if (now - entry.modified > receiptLifetime) files::remove(entry.path);
            continue;
        }
        if (!files::isReportName(entry.name)) continue;
        const std::optional<std::string> text = files::read(entry.path);
        const std::optional<files::Report> report = text ? files::Report::decode(*text) : std::nullopt;
        // Only a decoded report with a positive pid can be judged dead and deleted. Unreadable
        // ones, and those with a pid of zero or below, are skipped by the next test and stay on
        // disk.
        if (report && report->pid > 0 && !files::isLive(report->pid, entry.modified)) {
            files::remove(entry.path);
            continue;
        }
        if (!report || !report->namesItsProcess()) continue;
        found.push_back(observation(*report));
    }
    // Directory order is arbitrary, so sorting gives callers the same order for the same set of
    // reports.
    std::sort(found.begin(), found.end(), [](const auto& left, const auto& right) {
        return std::tie(left.sessionID, left.incarnation) < std::tie(right.sessionID, right.incarnation);
    });
    return found;
}

void PiRecoveryProvider::deliver(const SessionRecoveryObservation& observation, const std::string& messageID,
                                 const std::string& prompt, std::stop_token stop) {
    // Checked before the folder is touched. The message id must be valid here because the file
    // names below are built from it.
    if (observation.state != "failed" || !observation.failureKind || observation.sessionID.empty() ||
        observation.incarnation.empty() || observation.marker.empty() ||
        !files::isValidMessageID(messageID) || prompt.empty())
        throw PiRecoveryError::invalidRequest();
    sys::createDirectories(directory_, 0700);
    sys::chmod(directory_, 0700);
    const std::string commandName = "command-" + messageID + ".json";
    const std::string receiptPath = files::join(directory_, "receipt-" + messageID + ".json");
    // A command file means the id is still pending, a receipt that it was answered. The test must
    // come before the write, which would otherwise replace the earlier command.
    if (sys::entryExists(receiptPath) || sys::entryExists(files::join(directory_, commandName)))
        throw PiRecoveryError::duplicateMessage(messageID);

    // The observation may be old by now, so the report is looked up again by session and
    // incarnation. A restarted process has another incarnation and ends in sessionChanged.
    std::optional<files::Report> current;
    for (const files::Entry& entry : files::list(directory_)) {
        if (!files::isReportName(entry.name)) continue;
        const std::optional<std::string> text = files::read(entry.path);
        const std::optional<files::Report> report = text ? files::Report::decode(*text) : std::nullopt;
        if (report && report->sessionID == observation.sessionID &&
            report->incarnation == observation.incarnation) {
            current = report;
            break;
        }
    }
    if (!current) throw PiRecoveryError::sessionChanged();
    // The session is the same, but the failure must be too: a new marker or kind, another state or
    // a pending approval makes the request stale.
    if (current->state != "failed" || current->marker != observation.marker ||
        current->failureKind != observation.failureKind || current->approvalWaiting)
        throw PiRecoveryError::staleObservation();

    nlohmann::ordered_json command;
    command["messageID"] = messageID;
    command["sessionID"] = observation.sessionID;
    command["incarnation"] = observation.incarnation;
    command["marker"] = observation.marker;
    command["prompt"] = prompt;
    // In milliseconds: 1.5 seconds since the epoch is written as 1500.
    command["requestedAt"] = clock_->now().unixSeconds() * 1000;
    files::writePrivate(directory_, commandName, command);

    // Measured on the monotonic clock, so a change of the wall time neither shortens nor extends
    // the wait. Five seconds at 50 ms allow about 100 reads.
    const auto deadline = clock_->monotonic() + acknowledgementTimeout;
    while (clock_->monotonic() < deadline) {
        const std::optional<std::string> text = files::read(receiptPath);
        // A receipt that is missing or does not decode counts as not there yet, and polling goes
        // on. "processing" also keeps the loop waiting, without extending the deadline.
        if (const std::optional<files::Receipt> receipt =
                text ? files::Receipt::decode(*text) : std::nullopt) {
            if (receipt->messageID != messageID) throw PiRecoveryError::invalidAcknowledgement();
            if (receipt->status == "accepted") return;
            if (receipt->status == "rejected")
                throw PiRecoveryError::rejected(receipt->detail.value_or("Pi rejected the continuation"));
            if (receipt->status != "processing") throw PiRecoveryError::invalidAcknowledgement();
        }
        // A false result means that stop was requested. The command file is not withdrawn on
        // cancellation or timeout, so neither proves that pi will not act on it.
        if (!clock_->sleepFor(pollInterval, stop)) throw CancellationError();
    }
    throw PiRecoveryError::acknowledgementTimedOut();
}

}  // namespace glim::pi
