/*
 * Tells from files alone whether a session's latest turn stopped on a failure. observe first
 * settles on one live process and one transcript, scans that transcript backwards for its newest
 * records, then scans the transcripts of the session's sub-agents and merges both results. The
 * markers it hands out are record identifiers, or hashes over several of them, so a caller can
 * compare two observations cheaply. A session that cannot be pinned down throws RecoveryFailure,
 * while a session file that does not decode or a transcript line that does not parse is passed
 * over.
 */
#include "GlimAdapterClaudeCode/Recovery/RecoveryObserver.hpp"

#include "GlimAdapterClaudeCode/Files/SubagentLayout.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimAdapterClaudeCode/Recovery/StatedReset.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Files/ReverseLineReader.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace glim::claude {

namespace fs = std::filesystem;

namespace {

// Far beyond any live-session file.
constexpr std::size_t sessionFileLimit = 1024 * 1024;

// The pointer leads into the record and is valid only as long as the record is. A key that holds
// JSON null gives a pointer to that null, not nullptr.
const nlohmann::json* member(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

// Callers compare the result directly with a literal: an absent optional equals no string, so a
// missing key counts as a different value.
std::optional<std::string> stringAt(const nlohmann::json& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The type check comes first because get<bool>() throws for a value that is not a boolean; the
// string "true" and the number 1 count as false.
bool isTrue(const nlohmann::json& record, const char* key) {
    const nlohmann::json* value = member(record, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<Date> timestamp(const nlohmann::json& record) {
    const std::optional<std::string> text = stringAt(record, "timestamp");
    return text ? ISO8601::parse(*text) : std::nullopt;
}

// Entries of a folder with exactly this extension, sorted; throws the listing error.
std::vector<fs::path> entriesWithExtension(const fs::path& folder, std::string_view extension) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // Callers catch this type to tell a folder that cannot be listed from other failures.
    if (error) throw sys::SystemError("opendir", error.value(), folder.string());
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : entries)
        if (entry.path().extension() == extension) found.push_back(entry.path());
    // The order of a directory listing is unspecified; sorting makes the results repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Claude Code writes these files; a named pipe or a device named like one is passed over unread,
// never waited on.
std::optional<RecoverySession> readSession(const fs::path& path) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path.string(), sys::RegularFile::FinalLink::follow);
    const std::optional<std::string> bytes = file ? file->readAll(sessionFileLimit) : std::nullopt;
    if (!bytes) return std::nullopt;
    // decode handles only DecodingError itself; whatever else is thrown ends here, so one bad file
    // does not hide the other sessions.
    try {
        return RecoverySession::decode(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// A sub-agent whose newest record is a usage-limit error. The id is its transcript's file name
// without the extension, and the limit is "5h" or "Week".
struct RecoveryObserver::FailedChild {
    std::string id;
    std::string marker;
    std::string limit;
    Date failedAt;
    std::optional<Date> statedReset;
};

RecoveryObserver::RecoveryObserver(std::string home, TimeZone zone)
    : home_(std::move(home)), zone_(std::move(zone)) {}

// Also used on the objects observe puts together, which have no "uuid" and are therefore hashed.
// Sorted keys and a fixed layout give equal content the same marker on every reading.
std::string RecoveryObserver::recordMarker(const nlohmann::json& record) {
    if (const std::optional<std::string> uuid = stringAt(record, "uuid")) return *uuid;
    const std::string compact =
        json::writeJson(record, {json::KeyOrder::sorted, json::Layout::compact, json::Slashes::escaped});
    return sys::hexEncode(sys::sha256(compact));
}

// Items without text are skipped: "a", a tool item and "b" give "a b". Content that is a plain
// string, or an array with any item that is no object, gives an empty text, even if some texts
// were already joined.
std::string RecoveryObserver::messageText(const nlohmann::json& record) {
    const nlohmann::json* message = member(record, "message");
    const nlohmann::json* content = message ? member(*message, "content") : nullptr;
    if (!content || !content->is_array()) return {};
    std::string joined;
    bool first = true;
    for (const nlohmann::json& item : *content) {
        if (!item.is_object()) return {};
        const std::optional<std::string> text = stringAt(item, "text");
        if (!text) continue;
        if (!first) joined += ' ';
        joined += *text;
        first = false;
    }
    return joined;
}

// Matches the wording without regard to case. A rate-limit error in other words has no label, and
// failureKind then has no kind for it either.
std::optional<std::string> RecoveryObserver::limitLabel(const nlohmann::json& record) {
    if (!isTrue(record, "isApiErrorMessage") || stringAt(record, "error") != "rate_limit")
        return std::nullopt;
    const std::string text = sys::lowercased(messageText(record));
    if (text.find("hit your session limit") != std::string::npos ||
        text.find("hit your 5-hour limit") != std::string::npos)
        return "5h";
    if (text.find("hit your weekly limit") != std::string::npos) return "Week";
    return std::nullopt;
}

std::optional<std::string> RecoveryObserver::failureKind(const nlohmann::json& record) {
    if (!isTrue(record, "isApiErrorMessage")) return std::nullopt;
    if (limitLabel(record)) return "quota";
    const std::optional<std::string> error = stringAt(record, "error");
    if (error == "overloaded" || error == "server_error") return error;
    return std::nullopt;
}

// Looks only at the origin and the content, not at the record's type, so callers must ask for
// "user" records. A record with none of these fields counts as typed by the user.
bool RecoveryObserver::isUserPrompt(const nlohmann::json& record) {
    if (isTrue(record, "isMeta")) return false;
    if (stringAt(record, "promptSource") == "system") return false;
    if (const nlohmann::json* origin = member(record, "origin")) {
        const std::optional<std::string> kind = stringAt(*origin, "kind");
        if (kind == "task-notification" || kind == "peer") return false;
    }
    // The same two origins as above, but here the notification is spelled with an underscore
    // instead of a hyphen.
    const std::optional<std::string> turnOrigin = stringAt(record, "turnOrigin");
    if (turnOrigin == "task_notification" || turnOrigin == "peer") return false;
    const nlohmann::json* message = member(record, "message");
    const nlohmann::json* content = message ? member(*message, "content") : nullptr;
    // Results of tools are stored as user records too; without this check the newest one would
    // pass for the prompt that began the turn.
    if (content && content->is_array())
        for (const nlohmann::json& item : *content)
            if (stringAt(item, "type") == "tool_result") return false;
    return true;
}

// Reads from the end of the file, so the first match is the newest. Returning false moves on to
// the next older line, returning true ends the scan. The result is empty when the scan ends
// without a match, which includes a match lying beyond the budget.
std::optional<nlohmann::json> RecoveryObserver::newestRecord(
    const std::string& path, const std::set<std::string>& types, std::int64_t budget,
    const std::function<bool(const nlohmann::json&)>& where) {
    std::optional<nlohmann::json> found;
    sys::ReverseLineReader::scan(path, budget, chunkBytes, [&](std::string_view line) {
        nlohmann::json record;
        try {
            record = json::parseJson(line);
        } catch (const DecodingError&) {
            // A line that is still being written does not parse; the scan goes on with the older
            // ones.
            return false;
        }
        const std::optional<std::string> type = stringAt(record, "type");
        if (!type || !types.contains(*type) || !where(record)) return false;
        found = std::move(record);
        return true;
    });
    return found;
}

std::vector<RecoverySession> RecoveryObserver::sessionFiles(bool listingErrorsThrow) const {
    std::vector<fs::path> files;
    try {
        files = entriesWithExtension(sessionsDirectory(), ".json");
    } catch (const sys::SystemError&) {
        // liveSession needs to tell "cannot look" from "not running"; the other two callers treat
        // a folder that cannot be listed as one without sessions.
        if (listingErrorsThrow) throw;
        return {};
    }
    std::vector<RecoverySession> sessions;
    for (const fs::path& file : files)
        if (std::optional<RecoverySession> session = readSession(file))
            sessions.push_back(std::move(*session));
    return sessions;
}

RecoverySession RecoveryObserver::liveSession(std::string_view sessionID) const {
    // observe depends on this check as well: it calls this method before transcriptFor, which
    // builds a file name from the ID.
    if (!UUID::parse(sessionID)) throw RecoveryFailure("Expected a full parent session UUID");
    std::vector<RecoverySession> live;
    // A session file can outlast its process, so the process is checked too. The ID is compared as
    // text.
    for (RecoverySession& session : sessionFiles(true))
        if (session.sessionId == sessionID && sys::processExists(session.pid))
            live.push_back(std::move(session));
    // Two live processes are refused just like none, because nothing here tells which of them is
    // meant.
    if (live.size() != 1)
        throw RecoveryFailure("Expected exactly one live process for " + std::string(sessionID) + "; found " +
                              std::to_string(live.size()));
    if (!live.front().messagingSocketPath || live.front().peerProtocol != 1)
        throw RecoveryFailure("This session has no supported messaging socket");
    return std::move(live.front());
}

// Two idle processes of one session give one ID. The messaging socket is not checked, so
// liveSession may still refuse an ID listed here.
std::vector<std::string> RecoveryObserver::idleSessionIDs() const {
    std::set<std::string> ids;
    for (const RecoverySession& session : sessionFiles(false))
        if (session.status == "idle" && sys::processExists(session.pid)) ids.insert(session.sessionId);
    return {ids.begin(), ids.end()};
}

bool RecoveryObserver::hasLiveSession() const {
    const std::vector<RecoverySession> sessions = sessionFiles(false);
    return std::any_of(sessions.begin(), sessions.end(),
                       [](const RecoverySession& session) { return sys::processExists(session.pid); });
}

std::string RecoveryObserver::sessionsDirectory() const {
    return (fs::path(home_) / "sessions").string();
}

// Looks for the ID's file directly in each folder below "projects". Found in two of them, it is as
// unusable as in none, since neither copy can be called the current one.
std::string RecoveryObserver::transcriptFor(std::string_view sessionID) const {
    const fs::path projects = fs::path(home_) / "projects";
    std::error_code error;
    fs::directory_iterator entries(projects, error);
    if (error) throw sys::SystemError("opendir", error.value(), projects.string());
    std::vector<std::string> candidates;
    for (const fs::directory_entry& entry : entries) {
        const fs::path candidate = entry.path() / (std::string(sessionID) + ".jsonl");
        // The error code keeps exists from throwing; an entry that cannot be searched, such as a
        // plain file, just gives no candidate.
        std::error_code missing;
        if (fs::exists(candidate, missing)) candidates.push_back(candidate.string());
    }
    if (candidates.size() != 1)
        throw RecoveryFailure("Cannot establish the current transcript for " + std::string(sessionID));
    return candidates.front();
}

// `since` is the time of the parent's newest prompt. A child counts only if it belongs to that
// turn and its newest record is the limit error; any later record means it has moved on.
std::optional<RecoveryObserver::FailedChild> RecoveryObserver::failedChild(const std::string& transcript,
                                                                           std::optional<Date> since) const {
    const auto any = [](const nlohmann::json&) { return true; };
    const std::optional<nlohmann::json> last =
        newestRecord(transcript, {"user", "assistant"}, recordBudget, any);
    if (!last || stringAt(*last, "type") != "assistant") return std::nullopt;
    const std::optional<std::string> limit = limitLabel(*last);
    const std::optional<Date> failedAt = timestamp(*last);
    // Without a prompt time no child counts. With a prompt at 10:00, a failure at 09:50 belongs to
    // an earlier turn, and one at exactly 10:00 still counts.
    if (!limit || !failedAt || !since || *failedAt < *since) return std::nullopt;
    const std::optional<nlohmann::json> prompt =
        newestRecord(transcript, {"user"}, promptBudget, isUserPrompt);
    if (prompt) {
        const std::optional<Date> promptAt = timestamp(*prompt);
        // The child's own prompt must not be older either: asked at 09:55 and failed at 10:05, it
        // was working for the turn before the 10:00 prompt. A prompt that is missing or has no
        // time does not exclude the child.
        if (promptAt && *promptAt < *since) return std::nullopt;
    }
    return FailedChild{fs::path(transcript).stem().string(), recordMarker(*last), *limit, *failedAt,
                       statedReset(messageText(*last), *limit, *failedAt, zone_)};
}

RecoveryObservation RecoveryObserver::observe(std::string_view sessionID) const {
    RecoveryObservation observation;
    observation.session = liveSession(sessionID);
    observation.transcript = transcriptFor(sessionID);
    // Refers into the observation that is returned, so transcript must not be reassigned below.
    const std::string& transcript = observation.transcript;
    const std::string id(sessionID);

    const auto any = [](const nlohmann::json&) { return true; };
    const std::optional<nlohmann::json> last =
        newestRecord(transcript, {"user", "assistant"}, recordBudget, any);
    const std::optional<nlohmann::json> assistant =
        newestRecord(transcript, {"assistant"}, recordBudget, any);
    const std::optional<nlohmann::json> user = newestRecord(transcript, {"user"}, recordBudget, any);
    // The prompt gets the larger budget because a long turn can put many tool results after it.
    const std::optional<nlohmann::json> prompt =
        newestRecord(transcript, {"user"}, promptBudget, isUserPrompt);
    // The prompt may be missing. promptAt then stays empty, failedChild rejects every child, and
    // the children list stays empty.
    if (!last || !assistant) throw RecoveryFailure("Cannot establish the current transcript for " + id);
    const std::optional<Date> promptAt = prompt ? timestamp(*prompt) : std::nullopt;

    std::vector<FailedChild> children;
    std::vector<fs::path> childFiles;
    if (const std::optional<std::string> subagents = SubagentLayout::folder(transcript)) {
        try {
            childFiles = entriesWithExtension(*subagents, ".jsonl");
        } catch (const sys::SystemError&) {
            // No subagents folder: a session that started none.
        }
    }
    for (const fs::path& file : childFiles)
        if (std::optional<FailedChild> child = failedChild(file.string(), promptAt))
            children.push_back(*child);
    std::sort(children.begin(), children.end(),
              [](const FailedChild& a, const FailedChild& b) { return a.id < b.id; });

    // The session's own failure counts only while it is the newest record of all; once a user
    // record follows it, the conversation has moved on.
    const std::optional<std::string> ownKind =
        recordMarker(*last) == recordMarker(*assistant) ? failureKind(*assistant) : std::nullopt;

    std::optional<std::string> childMarker;
    // If the parent's newest assistant record is an API error without a known kind, the children
    // give no failure marker. Their limits and IDs are still reported below.
    if (!children.empty() && !(isTrue(*assistant, "isApiErrorMessage") && !failureKind(*assistant))) {
        nlohmann::json list = nlohmann::json::array();
        for (const FailedChild& child : children)
            list.push_back({{"id", child.id}, {"marker", child.marker}});
        // The prompt is present here, since children are found only with a prompt time. Its marker
        // makes the same child failures under a new prompt a different failure.
        childMarker = recordMarker(nlohmann::json{{"children", list}, {"request", recordMarker(*prompt)}});
    }

    observation.marker = recordMarker(*last);
    // The parent's last record stays the same while children fail, so their marker is mixed in to
    // make the change visible.
    if (!ownKind && childMarker)
        observation.marker =
            recordMarker(nlohmann::json{{"parent", recordMarker(*last)}, {"children", *childMarker}});

    // The label is noted even when no reset is known. The latest time wins: two "5h" failures
    // stating 14:00 and 15:00 give 15:00, when both are free again.
    const auto stateReset = [&](const std::string& label, std::optional<Date> reset) {
        observation.limits.insert(label);
        if (!reset) return;
        const auto found = observation.statedResets.find(label);
        if (found == observation.statedResets.end() || found->second < *reset)
            observation.statedResets[label] = *reset;
    };
    for (const FailedChild& child : children) stateReset(child.limit, child.statedReset);
    if (ownKind) {
        if (const std::optional<std::string> label = limitLabel(*assistant)) {
            const std::optional<Date> at = timestamp(*assistant);
            stateReset(*label, at ? statedReset(messageText(*assistant), *label, *at, zone_) : std::nullopt);
        }
    }

    if (ownKind)
        observation.failureMarker = recordMarker(*assistant);
    else
        observation.failureMarker = childMarker;
    // A limit outranks other kinds: an overloaded parent with a child on its limit gives "quota".
    // Dereferencing ownKind holds because empty limits mean no children, so the marker can only
    // come from the parent's own failure.
    if (observation.failureMarker) observation.failureKind = observation.limits.empty() ? *ownKind : "quota";

    if (ownKind) {
        observation.failureAt = timestamp(*assistant);
    } else {
        // With no failure of its own, the session takes the time of the child that failed last.
        for (const FailedChild& child : children)
            if (!observation.failureAt || *observation.failureAt < child.failedAt)
                observation.failureAt = child.failedAt;
    }

    if (prompt) observation.permissionMode = stringAt(*prompt, "permissionMode");
    // The newest user record of any sort, even a tool result, stands in when the prompt names no
    // mode.
    if (!observation.permissionMode && user) observation.permissionMode = stringAt(*user, "permissionMode");
    for (const FailedChild& child : children) observation.failedChildren.push_back(child.id);
    // Wider than failureMarker: also true for an API error without a known kind, and when a user
    // record already follows the error.
    observation.lastAssistantIsError = isTrue(*assistant, "isApiErrorMessage") || childMarker.has_value();
    return observation;
}

}  // namespace glim::claude
