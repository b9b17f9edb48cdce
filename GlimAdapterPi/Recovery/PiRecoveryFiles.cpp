/*
 * Turns the JSON files of the recovery folder into checked values, writes new ones, and judges
 * whether the process behind a report still runs. Callers list the folder, pick names, read the
 * text with a size limit and hand it to a decoder. The decoders share small helpers that throw a
 * private type on the first wrong key, and each decoder turns that into an empty result. No state
 * is kept between calls, so an answer holds only for the moment the folder was read.
 */
#include "GlimAdapterPi/Recovery/PiRecoveryFiles.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"

namespace glim::pi::PiRecoveryFiles {
namespace {

// /proc gives a start time in clock ticks from a boot time in whole seconds, so it may read up
// to a second late; a report written in that second is still its process's.
constexpr std::chrono::seconds startTimeSlack{2};

// Thrown by the helpers below and caught in both decode functions. It carries no reason, because
// callers only learn that the text did not decode.
struct Mismatch {};

// The reference points into `object`, which must outlive it. A key holding null counts as present
// here and then fails the caller's type check.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw Mismatch{};
    return *found;
}

std::string text(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = member(object, key);
    if (!value.is_string()) throw Mismatch{};
    return value.get<std::string>();
}

// Null and a missing key mean the same here, unlike in member(). The value is returned as a copy.
std::optional<nlohmann::json> optionalMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return *found;
}

// Absent is fine, but a value that is present and unreadable rejects the whole report, so a bad
// time is not mistaken for no time.
std::optional<Date> dateTime(const nlohmann::json& object, const char* key) {
    const std::optional<nlohmann::json> value = optionalMember(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Mismatch{};
    const std::optional<Date> parsed = ISO8601::parse(value->get<std::string>());
    if (!parsed) throw Mismatch{};
    return parsed;
}

}  // namespace

std::optional<Report> Report::decode(std::string_view text) {
    const std::optional<nlohmann::json> read = json::objectFrom(text);
    if (!read) return std::nullopt;
    const nlohmann::json& json = *read;
    try {
        // The calls are qualified because the parameter `text` hides the helper of the same name.
        Report report{.sessionID = PiRecoveryFiles::text(json, "sessionID"),
                      .incarnation = PiRecoveryFiles::text(json, "incarnation"),
                      .marker = PiRecoveryFiles::text(json, "marker"),
                      .state = PiRecoveryFiles::text(json, "state"),
                      .failedAt = dateTime(json, "failedAt"),
                      .retryAt = dateTime(json, "retryAt"),
                      .detail = PiRecoveryFiles::text(json, "detail"),
                      .processToken = PiRecoveryFiles::text(json, "processToken"),
                      .modelKey = PiRecoveryFiles::text(json, "modelKey")};
        // An unknown kind fails the decode instead of being dropped, since an empty failureKind
        // would read as a report without a failure.
        if (const std::optional<nlohmann::json> kind = optionalMember(json, "failureKind")) {
            if (!kind->is_string()) throw Mismatch{};
            report.failureKind = parseRecoveryFailureKind(kind->get<std::string>());
            if (!report.failureKind) throw Mismatch{};
        }
        const nlohmann::json& pid = member(json, "pid");
        // The range is checked in 64 bits before narrowing: 2147483648 is rejected here, where the
        // cast alone would give a negative id. Zero and negative ids still decode, so callers test
        // for pid > 0 themselves.
        if (!pid.is_number_integer() || pid.get<std::int64_t>() < INT32_MIN ||
            pid.get<std::int64_t>() > INT32_MAX)
            throw Mismatch{};
        report.pid = static_cast<std::int32_t>(pid.get<std::int64_t>());
        const nlohmann::json& waiting = member(json, "approvalWaiting");
        if (!waiting.is_boolean()) throw Mismatch{};
        report.approvalWaiting = waiting.get<bool>();
        return report;
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

// For pid 42, token "abc" and session "s1" the incarnation has to be "42:abc:s1". Without the test
// for an empty token, "42::s1" would match too.
bool Report::namesItsProcess() const {
    return pid > 0 && !processToken.empty() &&
           incarnation == std::to_string(pid) + ":" + processToken + ":" + sessionID;
}

// Only the shape is checked. Which status words are valid, and whether the id is the expected one,
// is for the caller to decide.
std::optional<Receipt> Receipt::decode(std::string_view text) {
    const std::optional<nlohmann::json> read = json::objectFrom(text);
    if (!read) return std::nullopt;
    const nlohmann::json& json = *read;
    try {
        Receipt receipt{.messageID = PiRecoveryFiles::text(json, "messageID"),
                        .status = PiRecoveryFiles::text(json, "status")};
        if (const std::optional<nlohmann::json> detail = optionalMember(json, "detail")) {
            if (!detail->is_string()) throw Mismatch{};
            receipt.detail = detail->get<std::string>();
        }
        return receipt;
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

std::string join(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

std::vector<Entry> list(const std::string& directory) {
    std::vector<Entry> listed;
    for (const std::string& name : sys::listDirectory(directory)) {
        Entry item{.name = name, .path = join(directory, name)};
        // An entry can vanish between the listing and this call. It then stays in the result with
        // size 0 and a modification time at the epoch, so callers must cope with a path that no
        // longer opens.
        if (const std::optional<sys::PathInfo> info = sys::lstatIfAny(item.path)) {
            item.size = info->size;
            item.modified = info->modificationTime;
        }
        listed.push_back(std::move(item));
    }
    return listed;
}

bool isReportName(std::string_view name) {
    // The prefix has 8 characters and the suffix 5, so more than 13 means at least one character
    // between them: "session-.json" is refused.
    return name.starts_with("session-") && name.ends_with(".json") && name.size() > 13;
}

// The id becomes part of a file name, so "/" and "." must stay out: "../x" would otherwise lead
// out of the folder.
bool isValidMessageID(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (const char c : id) {
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (!valid) return false;
    }
    return true;
}

std::optional<std::string> read(const std::string& path, std::size_t limit) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
    return file ? file->readAll(limit) : std::nullopt;
}

// When the process exists but its facts cannot be read, the answer is yes, because callers delete
// the report on a no. With the slack of 2 seconds, a report written at 12:00:00 still belongs to a
// process started at 12:00:02, but not to one started at 12:00:03.
bool isLive(std::int32_t pid, std::chrono::system_clock::time_point written) {
    if (!sys::processExists(pid)) return false;
    const std::optional<sys::ProcessFacts> facts = sys::processInfo(pid);
    if (!facts) return true;
    const auto started = std::chrono::system_clock::time_point(std::chrono::microseconds(facts->startMicros));
    return started <= written + startTimeSlack;
}

void writePrivate(const std::string& directory, const std::string& name,
                  const nlohmann::ordered_json& value) {
    sys::createDirectories(directory, 0700);
    // Creating a folder does not change the mode of one that already exists, so the mode is set
    // separately, and before the file is written into it.
    sys::chmod(directory, 0700);
    // The other side polls for these names, and the atomic write keeps it from reading half a
    // file.
    sys::writeFileAtomically(join(directory, name), json::writeJson(value, {.slashes = json::Slashes::plain}),
                             {.mode = 0600});
}

void remove(const std::string& path) {
    sys::removeIfPresent(path);
}

}  // namespace glim::pi::PiRecoveryFiles
