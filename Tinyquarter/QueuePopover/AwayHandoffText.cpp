/*
 * Words the handoff texts: titles, the summary of a period, and the clear button with its
 * confirmation. The functions keep no state and work from the records and counts passed in. Most
 * counts go through counted(), which adds an "s" unless the count is one.
 */
#include "Tinyquarter/QueuePopover/AwayHandoffText.hpp"

#include "GlimSystem/Url/Url.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace glim::app::handoffs {

namespace {

std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// Takes the last folder of the URL's path. "/work/my%20app/" decodes to "/work/my app/", whose
// trailing slash leaves no file name, so the parent path is used and the result is "my app". Text
// that does not parse gives an empty name, and a path that cannot be decoded is used as it stands.
std::string folderName(const std::string& repository) {
    const auto url = sys::parseUrl(repository);
    if (!url)
        return {};
    const std::string path = sys::percentDecode(url->path).value_or(url->path);
    std::filesystem::path folder(path);
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.filename().string();
}

std::string recordTitle(const AwayHandoff& record) {
    if (record.title && !record.title->empty())
        return *record.title;
    return folderName(record.repository);
}

// Joins the parts that apply with middle dots. Two records of one episode, one owing work and one
// still being written, give "Away", the duration, then "2 updates · 1 needs you · 1 writing". The
// update count is always there, so no records give "0 updates".
std::string periodSummary(const std::vector<AwayHandoff>& records, bool includeLetters) {
    std::vector<std::string> parts;
    std::set<UUID> episodes;
    for (const auto& record : records) episodes.insert(record.episodeID);
    // With at most one episode, the span runs from the earliest start to the latest close among
    // the records.
    if (episodes.size() < 2) {
        std::optional<Date> started;
        std::optional<Date> closed;
        for (const auto& record : records) {
            if (record.episodeStartedAt && (!started || *record.episodeStartedAt < *started))
                started = record.episodeStartedAt;
            if (record.episodeClosedAt && (!closed || *record.episodeClosedAt > *closed))
                closed = record.episodeClosedAt;
        }
        // Drops the duration when either end is missing or the close is not later than the start.
        if (started && closed && *closed > *started)
            parts.push_back("Away " + durationText(closed->secondsSince(*started)));
    } else {
        parts.push_back(std::to_string(episodes.size()) + " Away periods");
    }
    parts.push_back(counted(records.size(), "update"));
    // This count and the next can overlap: a record that is being written and already owes work is
    // in both.
    const auto owing = std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.owed.isEmpty(); });
    if (owing > 0)
        parts.push_back(std::to_string(owing) + (owing == 1 ? " needs" : " need") + " you");
    const auto writing = std::count_if(records.begin(), records.end(),
                                       [](const auto& r) { return r.state == AwayHandoff::State::preparing; });
    if (writing > 0)
        parts.push_back(std::to_string(writing) + " writing");
    if (includeLetters) {
        // The pointers refer into `records`, which stays unchanged for the whole call.
        std::vector<const AwayHandoff*> unread;
        for (const auto& record : records)
            if (record.hasUnreadWatchLetter())
                unread.push_back(&record);
        if (unread.size() == 1)
            parts.push_back("1 letter from " + unread.front()->watchLetter->watcher.displayName);
        else if (unread.size() > 1)
            parts.push_back(std::to_string(unread.size()) + " watcher letters");
    }
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : " · ") + part;
    return joined;
}

// Deferral decides first, whatever the count or the number of periods. A single update in a single
// period gives "Since you left · 1 update ›".
std::string entryTitle(std::size_t count, bool deferred, bool singlePeriod) {
    if (deferred)
        return "View earlier handoffs ›";
    if (singlePeriod)
        return "Since you left · " + counted(count, "update") + " ›";
    return std::to_string(count) + " saved handoffs ›";
}

std::string clearButtonTitle(std::size_t clearable, bool singlePeriod) {
    return "Clear " + std::to_string(clearable) + (singlePeriod ? " handoffs…" : " from this period…");
}

std::string clearedMessage() { return "Handoffs cleared."; }

// Starts with a space so that it can follow another sentence, and is empty when no session owes
// work.
std::string stillOwedSuffix(std::size_t sessionsOwing) {
    if (sessionsOwing == 0)
        return "";
    return " " + counted(sessionsOwing, "session") + (sessionsOwing == 1 ? " still owes" : " still owe") + " work.";
}

// Builds the question, or the failure message, and appends the sentences that apply. Three records
// with one unread letter and two reports staying add " Includes 1 unread Watch letter." and " 2
// reports are still being written and will stay."
std::string clearConfirmation(const std::vector<AwayHandoff>& records, std::size_t staying, bool failed) {
    const std::string subject = records.size() == 1 ? "this handoff" : counted(records.size(), "handoff");
    std::string message = failed ? "Couldn’t clear " + subject + ". Nothing was deleted."
                                 : "Delete " + subject + " from this Away period? This can’t be undone.";
    const auto unread = static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const auto& r) { return r.hasUnreadWatchLetter(); }));
    if (unread > 0)
        message += " Includes " + counted(unread, "unread Watch letter") + ".";
    // Reports that stay are mentioned only when several handoffs are cleared together.
    if (records.size() > 1 && staying > 0)
        message += staying == 1 ? " One report is still being written and will stay."
                                : " " + std::to_string(staying) + " reports are still being written and will stay.";
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return !r.owed.isEmpty(); }))
        message += " Declined work stays outstanding.";
    return message;
}

std::string clearConfirmTitle(std::size_t count, bool failed) {
    if (failed)
        return "Retry";
    return count == 1 ? "Clear handoff" : "Clear " + std::to_string(count) + " handoffs";
}

}  // namespace glim::app::handoffs
