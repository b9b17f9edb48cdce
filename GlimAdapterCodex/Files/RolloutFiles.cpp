/*
 * Finds rollout files by walking a sessions folder and reads the identity of a session from a
 * file's name and first line. The walk behind `list` feeds both selections, by cut-off and by
 * recency, and neither opens a file. Reading metadata is a separate step that does open the file
 * and, unlike the listing, reports failure by throwing.
 */
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RegularFile.hpp"

namespace glim::codex::RolloutFiles {

namespace {

namespace fs = std::filesystem;

bool isRolloutName(const fs::path& path) {
    return path.extension() == ".jsonl" && path.filename().string().starts_with("rollout-");
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

}  // namespace

// Looks at the text of the path only, so the file need not exist. "rollout-x-" followed by a UUID
// and ".jsonl" yields the UUID, in the letter case of the name.
std::optional<std::string> fileSessionID(const std::string& path) {
    // The name is matched by hand: a regular expression per file would cost more than the walk.
    std::string_view stem = path;
    if (const std::size_t slash = stem.rfind('/'); slash != std::string_view::npos)
        stem.remove_prefix(slash + 1);
    // A dot in first place is part of the name and not the start of an extension, hence the test
    // for `dot > 0`.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0)
        stem = stem.substr(0, dot);
    // 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12, plus 4 dashes. The dashes therefore
    // stand at 8, 13, 18 and 23.
    constexpr std::size_t length = 36;
    if (stem.size() < length) return std::nullopt;
    const std::string_view candidate = stem.substr(stem.size() - length);
    for (std::size_t index = 0; index < length; ++index) {
        const char c = candidate[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return std::string(candidate);
}

std::vector<File> list(const std::string& root) {
    std::vector<File> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return files;
    for (auto entry = walk; entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // An error in the middle of the walk ends it, and the files found so far are still
        // returned.
        if (error) break;
        const fs::path& path = entry->path();
        if (path.filename().string().starts_with(".")) {
            // `continue` alone would skip just the entry: the next increment would still descend
            // into a hidden folder unless recursion is switched off here.
            if (entry->is_directory(error)) entry.disable_recursion_pending();
            continue;
        }
        if (!isRolloutName(path)) continue;
        // The link itself is examined, not its target, so a symbolic link with a fitting name is
        // left out. A file without a status is skipped as well.
        const std::optional<sys::PathInfo> status = sys::lstatIfAny(path);
        if (!status || status->type != sys::FileType::regular) continue;
        files.push_back(
            File{path.string(), static_cast<std::int64_t>(status->size),
                 Date::fromUnixSeconds(
                     std::chrono::duration<double>(status->modificationTime.time_since_epoch()).count())});
    }
    return files;
}

std::vector<std::string> active(const std::string& root, Date cutoff) {
    std::vector<std::string> paths;
    for (const File& file : list(root)) {
        if (file.modified >= cutoff) paths.push_back(file.path);
    }
    return paths;
}

std::vector<std::string> recent(const std::string& root, std::size_t count) {
    std::vector<File> files = list(root);
    // Stable, so files with equal times keep their walk order.
    std::stable_sort(files.begin(), files.end(),
                     [](const File& left, const File& right) { return left.modified > right.modified; });
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < files.size() && index < count; ++index)
        paths.push_back(files[index].path);
    return paths;
}

// Reads up to the first line feed, which is not returned. A file that ends before the limit
// without a line feed yields all its bytes, and an empty file an empty string.
std::optional<std::string> firstLine(const std::string& path, std::size_t limit) {
    // A FIFO or a device at the path is refused at once rather than read.
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return std::nullopt;
    constexpr std::size_t chunkBytes = 16 * 1024;
    std::string bytes;
    while (bytes.size() < limit) {
        const std::size_t wanted = std::min(chunkBytes, limit - bytes.size());
        // The bytes gathered so far double as the read offset. This holds because a chunk without
        // a line feed is appended whole.
        const std::optional<std::string> chunk = file->readAt(bytes.size(), wanted);
        if (!chunk) return std::nullopt;
        const std::size_t newline = chunk->find('\n');
        bytes.append(*chunk, 0, newline);
        if (newline != std::string::npos) return bytes;
        // A short chunk is taken as the end of the file.
        if (chunk->size() < wanted) break;
    }
    // No line feed within the limit. With 256 KiB, a line of 262,143 bytes and its line feed still
    // fits, and one byte more gives nullopt.
    if (bytes.size() >= limit) return std::nullopt;
    return bytes;
}

SessionMeta readSessionMeta(const std::string& path, Date now, const std::string& currentDirectory) {
    // Opened once just to tell a file that cannot be opened from one whose first line is
    // unsuitable, since `firstLine` answers nullopt to both.
    if (!sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow))
        throw AdapterError::io("cannot open " + path);
    const std::optional<std::string> line = firstLine(path);
    const std::optional<RolloutRecord> record = line ? RolloutRecord::decode(*line) : std::nullopt;
    // The conditional makes a temporary, and binding it to a const reference keeps it alive to the
    // end of the function.
    const std::optional<RolloutPayload>& payload = record ? record->payload : std::nullopt;
    if (!record || record->type != "session_meta" || !payload ||
        (!payload->threadID && !payload->sessionID)) {
        throw AdapterError::io("no session_meta in " + fileName(path));
    }
    SessionMeta meta;
    // The thread's own identifier wins, then the one in the file name, and the payload's session
    // identifier comes last. Dereferencing that last one is sound because the check above demands
    // at least one of the two.
    if (payload->threadID) {
        meta.sessionID = *payload->threadID;
    } else if (std::optional<std::string> named = fileSessionID(path)) {
        meta.sessionID = *named;
    } else {
        meta.sessionID = *payload->sessionID;
    }
    meta.workingDirectory = payload->cwd.value_or(currentDirectory);
    meta.startedAt = record->timestamp.value_or(now);
    if (payload->source) meta.parentThreadID = payload->source->parentThreadID;
    meta.displayHint = payload->sessionHint();
    return meta;
}

}  // namespace glim::codex::RolloutFiles
