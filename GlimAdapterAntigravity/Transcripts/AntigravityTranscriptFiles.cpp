/*
 * Finds conversation transcripts below a list of data roots and reads the newest planner text back
 * out of one. Lookup and discovery share the same descent from a root's "brain" directory, which
 * checks each level with lstat, so a symbolic link below it ends the descent. A directory counts
 * as a conversation when its name parses as a UUID. Reading back loads one bounded stretch at the
 * end of the file and tries its lines from last to first. Nothing is kept between calls, and a
 * missing or unreadable path gives an empty result.
 */
#include <algorithm>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::agy::AntigravityTranscript {

namespace {

constexpr std::string_view fileName = "transcript_full.jsonl";

// Turns a failed lookup into nothing, so callers handle a missing entry and an unreadable one
// alike. lstat describes a link itself and not its target, which is how the callers tell a link
// from a real directory or file.
std::optional<sys::PathInfo> examined(const std::string& path) {
    try {
        return sys::lstat(path);
    } catch (const sys::SystemError&) {
        return std::nullopt;
    }
}

bool isRealDirectory(const std::string& path) {
    const std::optional<sys::PathInfo> info = examined(path);
    return info && info->type == sys::FileType::directory;
}

// The transcript of a conversation directory, reached only through real directories.
std::optional<std::pair<std::string, sys::PathInfo>> transcriptIn(const std::string& brain,
                                                                  std::string_view id) {
    std::string path = brain;
    // Builds brain/<id>/.system_generated/logs one level at a time, because checking just the full
    // path would follow a link in the middle of it.
    for (std::string_view level : {id, std::string_view(".system_generated"), std::string_view("logs")}) {
        path = appendingPathComponent(path, level);
        if (!isRealDirectory(path)) return std::nullopt;
    }
    path = appendingPathComponent(path, fileName);
    const std::optional<sys::PathInfo> info = examined(path);
    if (!info || info->type != sys::FileType::regular) return std::nullopt;
    return std::pair{std::move(path), *info};
}

bool isBlank(std::string_view text) {
    return sys::trimmed(text).empty();
}

// Nothing here means "try an earlier line": the line is too long, is no JSON object, is another
// record type or has blank content. Text that passes is returned untrimmed.
std::optional<std::string> plannerContent(std::string_view line) {
    if (line.size() > longestLine) return std::nullopt;
    const std::optional<nlohmann::json> record = json::objectFrom(line);
    if (!record) return std::nullopt;
    const auto type = record->find("type");
    if (type == record->end() || !type->is_string() ||
        type->get_ref<const std::string&>() != "PLANNER_RESPONSE")
        return std::nullopt;
    const auto content = record->find("content");
    if (content == record->end() || !content->is_string() || isBlank(content->get_ref<const std::string&>()))
        return std::nullopt;
    return content->get<std::string>();
}

}  // namespace

// The parsed UUID serves as a check alone. The name goes back as spelled because it is used as a
// path component, and a reformatted UUID might differ in letter case from the directory on disk.
std::optional<std::string> validConversationID(std::string_view name) {
    const std::optional<UUID> parsed = UUID::parse(name);
    if (!parsed) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> transcriptPath(std::string_view conversationID,
                                          const std::vector<std::string>& dataRoots) {
    // The ID becomes part of a path below, so something like "../x" has to be turned away before
    // any path is built.
    if (!validConversationID(conversationID)) return std::nullopt;
    for (const std::string& root : dataRoots) {
        const std::string brain = appendingPathComponent(sys::standardizePath(root), "brain");
        if (!isRealDirectory(brain)) continue;
        // The first root that holds the conversation wins; later roots are not looked at.
        if (auto found = transcriptIn(brain, conversationID)) return std::move(found->first);
    }
    return std::nullopt;
}

// Gathers candidates from all roots before sorting and cutting, so the limit keeps the newest
// overall and not the first ones met. A limit of zero or less gives an empty list.
std::vector<Found> discover(const std::vector<std::string>& dataRoots, int limit, Date now,
                            double windowSeconds) {
    std::vector<Found> found;
    if (limit <= 0) return found;
    const Date cutOff = now.advanced(-windowSeconds);
    for (const std::string& root : dataRoots) {
        const std::string brain = appendingPathComponent(sys::standardizePath(root), "brain");
        for (const std::string& name : sys::listDirectoryIfAny(brain).value_or(std::vector<std::string>{})) {
            if (!validConversationID(name)) continue;
            auto transcript = transcriptIn(brain, name);
            if (!transcript) continue;
            const sys::PathInfo& info = transcript->second;
            const Date modified = Date::fromSystemClock(info.modificationTime);
            // A transcript modified exactly at the cut-off is kept.
            if (modified < cutOff) continue;
            std::optional<Date> created;
            // A birth time less than one second past the epoch is taken as unknown; a zero would
            // otherwise pass for a real creation date in 1970.
            if (info.birthTime &&
                *info.birthTime >= std::chrono::system_clock::time_point(std::chrono::seconds(1)))
                created = Date::fromSystemClock(*info.birthTime);
            // Device and inode together identify the file itself, so a replacement at the same
            // path can be told apart.
            found.push_back(Found{.path = std::move(transcript->first),
                                  .id = name,
                                  .modified = modified,
                                  .created = created,
                                  .size = info.size,
                                  .identity = {static_cast<std::uint64_t>(info.device),
                                               static_cast<std::uint64_t>(info.inode)}});
        }
    }
    // Stable, so transcripts with equal times stay in the order of the roots they came from.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.modified > b.modified; });
    if (found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
    return found;
}

std::optional<std::string> lastPlannerResponse(const std::string& path, std::uint64_t offset,
                                               std::uint64_t window) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
    if (!file) return std::nullopt;
    const std::uint64_t size = file->stamp().size;
    if (offset >= size) return std::nullopt;
    // Starts at the later of the offset and the window's beginning. With size 1000 and window 300,
    // offset 500 gives 700 and offset 800 stays 800. The first comparison keeps the unsigned
    // subtraction from wrapping when the window is larger than the file.
    const std::uint64_t start = window < size && size - window > offset ? size - window : offset;
    bool partialFirst = false;
    // The byte before the start shows whether a line begins there. If it is no line feed, or
    // cannot be read, the first line counts as cut off and is skipped.
    if (start > 0) {
        const std::optional<std::string> before = file->readAt(start - 1, 1);
        partialFirst = !before || *before != "\n";
    }
    const std::optional<std::string> bytes = file->readAt(start, static_cast<std::size_t>(size - start));
    if (!bytes) return std::nullopt;
    std::string_view rest(*bytes);
    std::size_t begin = 0;
    if (partialFirst) {
        const std::size_t newline = rest.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        begin = newline + 1;
    }
    std::size_t end = rest.size();
    // `end` is the exclusive end of the line being tried. For "a\nb\n" the tries are the empty
    // piece after the last line feed, then "b", then "a". A last line without a line feed is tried
    // too.
    while (end > begin) {
        const std::size_t newline = rest.rfind('\n', end - 1);
        const std::size_t lineStart =
            newline == std::string_view::npos || newline < begin ? begin : newline + 1;
        const std::string_view line = rest.substr(lineStart, end - lineStart);
        if (!line.empty()) {
            if (std::optional<std::string> content = plannerContent(line)) return content;
        }
        // Must come before the step back: with `begin` at 0, lineStart - 1 would wrap to a huge
        // value and the loop would go on.
        if (lineStart == begin) break;
        end = lineStart - 1;
    }
    return std::nullopt;
}

}  // namespace glim::agy::AntigravityTranscript
