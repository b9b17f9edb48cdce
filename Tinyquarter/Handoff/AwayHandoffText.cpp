/*
 * Builds the wording for the handoff reader and its clearing step from counts, flags and records.
 * Every function returns a fresh string and keeps no state, so callers must pass current values
 * each time. A shared plural helper adds a plain "s".
 */
#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include "GlimSystem/Url/Url.hpp"

#include <algorithm>
#include <filesystem>

namespace glim::app::handoffs {

namespace {

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// Text that does not parse as a URL gives an empty name. A path ending in a slash has no filename
// part, so the parent is used: "/work/app/" becomes "/work/app" and yields "app".
std::string folderName(const std::string& repository) {
    const auto url = sys::parseUrl(repository);
    if (!url) return {};
    const std::string path = filePath(*url);
    std::filesystem::path folder(path);
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.filename().string();
}

// An empty title counts as missing.
std::string recordTitle(const AwayHandoff& record) {
    if (record.title && !record.title->empty()) return *record.title;
    return folderName(record.repository);
}

// A held-back period wins over the other two forms, and its text leaves the count out.
std::string entryTitle(std::size_t count, bool deferred, bool singlePeriod) {
    if (deferred) return "View earlier handoffs ›";
    if (singlePeriod) return "Since you left · " + counted(count, "update") + " ›";
    return std::to_string(count) + " saved handoffs ›";
}

std::string clearButtonTitle(std::size_t clearable, bool singlePeriod) {
    return "Clear " + std::to_string(clearable) + (singlePeriod ? " handoffs…" : " from this period…");
}

std::string clearedMessage() {
    return "Handoffs cleared.";
}

// The leading space lets this follow another sentence directly; zero sessions add nothing.
std::string stillOwedSuffix(std::size_t sessionsOwing) {
    if (sessionsOwing == 0) return "";
    return " " + counted(sessionsOwing, "session") + (sessionsOwing == 1 ? " still owes" : " still owe") +
           " work.";
}

std::string clearConfirmation(const std::vector<AwayHandoff>& records, std::size_t staying, bool failed) {
    const std::string subject = records.size() == 1 ? "this handoff" : counted(records.size(), "handoff");
    std::string message = failed ? "Couldn’t clear " + subject + ". Nothing was deleted."
                                 : "Delete " + subject + " from this Away period? This can’t be undone.";
    // Counted over the records to be deleted, so the warning covers letters that would go unread.
    const auto unread = static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [](const auto& r) { return r.hasUnreadWatchLetter(); }));
    if (unread > 0) message += " Includes " + counted(unread, "unread Watch letter") + ".";
    // Reports that stay are mentioned only when several records are being cleared.
    if (records.size() > 1 && staying > 0)
        message += staying == 1
                       ? " One report is still being written and will stay."
                       : " " + std::to_string(staying) + " reports are still being written and will stay.";
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return !r.owed.isEmpty(); }))
        message += " Declined work stays outstanding.";
    return message;
}

std::string clearConfirmTitle(std::size_t count, bool failed) {
    if (failed) return "Retry";
    return count == 1 ? "Clear handoff" : "Clear " + std::to_string(count) + " handoffs";
}

}  // namespace glim::app::handoffs
