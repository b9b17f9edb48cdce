/*
 * Turns a folder of small JSON files into two sets of session identifiers, live and dead. readRow
 * yields one file's row or nothing, and read asks the caller's isAlive about each usable row, then
 * settles the sessions that ended up in both sets. A row that cannot be used is skipped without
 * failing the rest.
 */
#include "GlimAdapterClaudeCode/Files/LiveSessionRegistry.hpp"

#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

namespace glim::claude {
namespace {

std::optional<LiveSessionRegistry::Row> readRow(const std::string& path) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return std::nullopt;
    const std::optional<std::string> bytes = file->readAll(LiveSessionRegistry::maximumRowFileSize);
    if (!bytes) return std::nullopt;
    try {
        const nlohmann::json row = json::parseJson(*bytes);
        return LiveSessionRegistry::Row{.pid = json::required<std::int32_t>(row, "pid"),
                                        .sessionId = json::required<std::string>(row, "sessionId")};
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<LiveSessionRegistry::Listing> LiveSessionRegistry::read(
    const std::function<bool(pid_t)>& isAlive) const {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return std::nullopt;
    Listing listing;
    bool counted = false;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        // Rows read so far are no listing: a session on the unread part would count as gone.
        if (error) return std::nullopt;
        const std::filesystem::path& path = entries->path();
        // A file named just ".json" has an empty extension and is passed over.
        if (path.extension() != ".json") continue;
        const std::optional<Row> row = readRow(path.string());
        if (!row || row->pid < 1 || row->sessionId.empty()) continue;
        // Set before the liveness check: rows that are all dead still make a listing, whereas a
        // folder without a usable row says nothing about any session.
        counted = true;
        (isAlive(row->pid) ? listing.live : listing.dead).insert(row->sessionId);
    }
    // An empty listing would instead look to the sweep like a miss for each session it had seen
    // live.
    if (!counted) return std::nullopt;
    // One live row makes the session live, whatever its other rows say.
    for (const std::string& session : listing.live) listing.dead.erase(session);
    return listing;
}

}  // namespace glim::claude
