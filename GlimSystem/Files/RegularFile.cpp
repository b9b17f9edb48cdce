#include "GlimSystem/Files/RegularFile.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/LinkFreeOpen.hpp"
#include "GlimSystem/Files/ReverseLineReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include <fmt/format.h>

namespace glim::sys {

std::optional<RegularFile> RegularFile::open(const std::string& path, FinalLink finalLink) {
    if (path.empty()) return std::nullopt;
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (finalLink == FinalLink::refuse) flags |= O_NOFOLLOW;
    FileDescriptor file = tryOpen(path, flags);
    if (!file.isOpen()) {
        // Missing or unreadable entries are the caller's to tell; these are entries that are there
        // and will never serve.
        if (errno == ELOOP && finalLink == FinalLink::refuse)
            sayOddEntryOnce(path, fmt::format("{} is a symbolic link, which is not followed to another "
                                              "program's file, so it was not read",
                                              path));
        else if (errno == ENXIO)
            sayOddEntryOnce(path, notAFileSentence(path, "a socket"));
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && !S_ISREG(status.st_mode))
        sayOddEntryOnce(path, notAFileSentence(path, entryKind(status.st_mode)));
    return ofDescriptor(std::move(file));
}

std::optional<RegularFile> RegularFile::openLinkFree(const std::string& root,
                                                     const std::vector<std::string>& parts) {
    return ofDescriptor(sys::openLinkFree(root, parts));
}

std::optional<RegularFile> RegularFile::ofDescriptor(FileDescriptor file) {
    if (!file.isOpen()) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const Stamp stamp{
        .size = static_cast<std::uint64_t>(status.st_size),
        .modifiedNanoseconds =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        .inode = status.st_ino,
        .device = status.st_dev,
    };
    return RegularFile(std::move(file), stamp, status.st_uid);
}

std::optional<std::string> RegularFile::readAll(std::size_t maximumBytes) const {
    // Read one byte past the cap rather than trusting the size: the writer may be extending the
    // file.
    const std::size_t length =
        maximumBytes == std::numeric_limits<std::size_t>::max() ? maximumBytes : maximumBytes + 1;
    std::optional<std::string> contents = readAt(0, length);
    if (contents && contents->size() > maximumBytes) return std::nullopt;
    return contents;
}

std::optional<std::string> RegularFile::readAt(std::uint64_t offset, std::size_t length) const {
    try {
        return read(offset, length);
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

std::string RegularFile::read(std::uint64_t offset, std::size_t length) const {
    // Grown as bytes arrive, so a generous length costs nothing on a small file.
    const std::uint64_t expected = stamp_.size > offset ? stamp_.size - offset : 0;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, expected)));
    std::array<char, 65536> buffer{};
    while (bytes.size() < length) {
        const std::size_t wanted = std::min(buffer.size(), length - bytes.size());
        const ssize_t count =
            ::pread(file_.get(), buffer.data(), wanted, static_cast<off_t>(offset + bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throwErrno("pread");
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return bytes;
}

std::optional<std::string> RegularFile::newestLine(
    std::int64_t byteBudget, std::int64_t chunkSize,
    const std::function<bool(std::string_view line)>& accepts) const {
    // The backward scan opens by path; the descriptor's own entry names exactly the file opened
    // here, so a link swapped in at the original path since cannot redirect it.
    return ReverseLineReader::scan(fmt::format("/proc/self/fd/{}", file_.get()), byteBudget, chunkSize,
                                   accepts);
}

}  // namespace glim::sys
