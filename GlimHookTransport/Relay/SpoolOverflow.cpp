#include "GlimHookTransport/Relay/SpoolOverflow.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Identity/UUID.hpp"

namespace glim::hooks::SpoolOverflow {

namespace {

constexpr std::string_view recordSuffix = ".json";
constexpr std::string_view temporarySuffix = ".tmp";
// A writer needs milliseconds for its file; one this old was left by a writer that died.
constexpr std::time_t abandonedAfterSeconds = 600;
// Bounds what one relay folds in, so that it still returns promptly; the next writer takes the rest.
constexpr std::size_t mostFoldedAtOnce = 256;
constexpr int foldersMadeAtMost = 3;

[[noreturn]] void fail(std::string message) {
    throw AdapterError::io(std::move(message));
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isRecordName(std::string_view name) {
    return !name.empty() && name.front() != '.' && endsWith(name, recordSuffix);
}

// The folder, opened without following a link, when it exists and is this user's.
sys::FileDescriptor openFolder(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    sys::FileDescriptor folder(fd);
    struct stat status {};
    if (folder.isOpen() && (::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()))
        folder.reset();
    return folder;
}

std::vector<std::string> entries(const sys::FileDescriptor& folder) {
    std::vector<std::string> names;
    DIR* listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr) return names;
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

sys::FileDescriptor openRecord(const sys::FileDescriptor& folder, const std::string& name) {
    int fd;
    do {
        fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return sys::FileDescriptor(fd);
}

// The record in the file, when it is a whole one: a regular file of this user holding one line.
std::optional<std::string> readRecord(const sys::FileDescriptor& file) {
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > longestSpoolLine)
        return std::nullopt;
    std::string line(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < line.size()) {
        const ssize_t count =
            ::pread(file.get(), line.data() + got, line.size() - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        got += static_cast<std::size_t>(count);
    }
    if (line.find('\n') != line.size() - 1) return std::nullopt;
    return line;
}

// Why the records in the folder could not be removed once folded in, when that can be known before.
std::optional<Stuck> folderStuck(const sys::FileDescriptor& folder, const std::string& path) {
    // The effective ids: a read-only mount or an immutable folder refuses even root.
    if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0) return std::nullopt;
    const int refusal = errno;
    return Stuck{path,
                 fmt::format("{} cannot be written ({}), so the records waiting there are not folded into "
                             "the spool: one that could not be removed afterwards would come again at every "
                             "fold; make the folder writable and they are folded in",
                             path, std::strerror(refusal))};
}

// Whether the file refuses to be removed whatever the folder allows.
bool refusesRemoval(const sys::FileDescriptor& file) {
    int flags = 0;
    return ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

Stuck recordStuck(const std::string& record, std::string_view reason) {
    return Stuck{record,
                 fmt::format("{} cannot be removed ({}), so it is not folded into the spool: it would come "
                             "again at every fold; make it removable and the records waiting beside the "
                             "spool are folded in",
                             record, reason)};
}

void removeIfAbandoned(const sys::FileDescriptor& folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (std::time(nullptr) - status.st_mtime > abandonedAfterSeconds)
        ::unlinkat(folder.get(), name.c_str(), 0);
}

}  // namespace

std::string folder(std::string_view spoolPath) {
    const std::size_t slash = spoolPath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = spoolPath.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    return std::string(hasExtension ? spoolPath.substr(0, dot) : spoolPath) + ".d";
}

std::string recordName(std::string_view receivedAt, std::string_view eventID) {
    return fmt::format("{}-{}{}", receivedAt, eventID, recordSuffix);
}

void write(std::string_view spoolPath, const std::string& name, std::string_view line) {
    const std::string path = folder(spoolPath);
    const std::string temporary = fmt::format(".{}-{}{}", name, UUID::random().uuidString(), temporarySuffix);
    // A writer folding records in removes the folder once it is empty; then it is made again.
    for (int attempt = 1;; ++attempt) {
        sys::createDirectories(path, 0700);
        const sys::FileDescriptor opened = openFolder(path);
        if (!opened.isOpen())
            fail(fmt::format(
                "cannot use the folder for records beside the spool at {}: it must be a folder of "
                "your own, not a link; remove it and the next hook makes it again",
                path));
        int fd;
        do {
            fd = ::openat(opened.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ENOENT && attempt < foldersMadeAtMost) continue;
        if (fd < 0)
            fail(fmt::format(
                "cannot write a record beside the busy spool in {}: {}; check that the folder can be "
                "written and the disk has room",
                path, std::strerror(errno)));
        sys::FileDescriptor file(fd);
        const bool whole = sys::tryWriteAll(file.get(), line);
        const int writeError = errno;
        file.reset();
        if (whole && ::renameat(opened.get(), temporary.c_str(), opened.get(), name.c_str()) == 0) return;
        const int failure = whole ? errno : writeError;
        ::unlinkat(opened.get(), temporary.c_str(), 0);
        fail(
            fmt::format("cannot write a record beside the busy spool in {}: {}; check that the disk has room",
                        path, std::strerror(failure != 0 ? failure : EIO)));
    }
}

bool hasRecords(std::string_view spoolPath) {
    const sys::FileDescriptor opened = openFolder(folder(spoolPath));
    if (!opened.isOpen()) return false;
    const std::vector<std::string> names = entries(opened);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return isRecordName(name); });
}

Folded foldInto(SpoolFile& spool, off_t& validLength, std::optional<std::string_view> before) {
    const std::string path = folder(spool.path());
    // The common case: no record ever waited, and this is one failed open.
    const sys::FileDescriptor opened = openFolder(path);
    if (!opened.isOpen()) return {};
    std::vector<std::string> names = entries(opened);
    std::vector<std::string> records;
    for (const std::string& name : names) {
        if (isRecordName(name) && (!before || name < *before))
            records.push_back(name);
        else if (name.front() == '.' && endsWith(name, temporarySuffix))
            removeIfAbandoned(opened, name);
    }
    if (!records.empty()) {
        if (std::optional<Stuck> stuck = folderStuck(opened, path)) return {.stuck = std::move(stuck)};
    }
    std::sort(records.begin(), records.end());
    Folded folded{.moreWait = records.size() > mostFoldedAtOnce, .stuck = std::nullopt};
    if (folded.moreWait) records.resize(mostFoldedAtOnce);
    for (const std::string& name : records) {
        const sys::FileDescriptor file = openRecord(opened, name);
        const std::optional<std::string> line = readRecord(file);
        if (!line) {
            // Not one of ours (no relay renames a file into place before it is whole): kept, under a
            // name that no writer looks through again.
            const std::string aside = "." + name + ".unreadable";
            ::renameat(opened.get(), name.c_str(), opened.get(), aside.c_str());
            continue;
        }
        const std::string recordPath = path + "/" + name;
        if (refusesRemoval(file)) return {.stuck = recordStuck(recordPath, "it is immutable or append-only")};
        spool.append(*line, validLength);
        // Deleted only once it is in the spool: a writer that dies in between leaves a copy, never a loss.
        if (::unlinkat(opened.get(), name.c_str(), 0) != 0) {
            const int removalError = errno;
            if (!spool.cutBack(validLength)) {
                const int cutError = errno;
                throw AdapterError::io(
                    fmt::format("cannot cut the spool at {} back to before {}: {}; that record is in the "
                                "spool and may come again",
                                spool.path(), recordPath, std::strerror(cutError)));
            }
            return {.stuck = recordStuck(recordPath, std::strerror(removalError))};
        }
        validLength += static_cast<off_t>(line->size());
    }
    // Another writer making a record meanwhile keeps it; it makes the folder again if it went.
    ::rmdir(path.c_str());
    return folded;
}

}  // namespace glim::hooks::SpoolOverflow
