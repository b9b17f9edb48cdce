/*
 * Opens a path once and then works on the descriptor, so later reads concern the file that was
 * checked even if the path is replaced. open admits regular files only and records their stamp.
 * readAll and readAt use the descriptor with explicit offsets, and newestLine hands its /proc
 * entry to a line scanner.
 */
#include "GlimAdapterClaudeCode/Files/RegularFile.hpp"

#include "GlimCore/Files/ReverseLineReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

namespace glim::claude {

std::optional<RegularFile> RegularFile::open(const std::string& path, FinalLink finalLink) {
    if (path.empty()) return std::nullopt;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; both can be met here, since the file type is
    // checked only after opening.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (finalLink == FinalLink::refuse) flags |= O_NOFOLLOW;
    sys::FileDescriptor file(::open(path.c_str(), flags));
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
    return RegularFile(std::move(file), stamp);
}

std::optional<std::string> RegularFile::readAll(std::size_t maximumBytes) const {
    // Read to the end rather than trusting the size: the writer may be extending the file.
    std::string contents;
    contents.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(stamp_.size, maximumBytes)));
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t count =
            ::pread(file_.get(), buffer.data(), buffer.size(), static_cast<off_t>(contents.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return contents;
        // contents never exceeds maximumBytes, so the subtraction cannot wrap. With a limit of 100
        // and 60 bytes held, 40 more are accepted and 41 return nothing rather than a shortened
        // text.
        if (static_cast<std::size_t>(count) > maximumBytes - contents.size()) return std::nullopt;
        contents.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

std::optional<std::string> RegularFile::readAt(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t used = 0;
    while (used < length) {
        const ssize_t count =
            ::pread(file_.get(), bytes.data() + used, length - used, static_cast<off_t>(offset + used));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        // End of file: the result is shorter than asked, possibly empty, and is still a success.
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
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

}  // namespace glim::claude
