/*
 * Reads a regular file into memory under a byte cap. It opens first and examines the descriptor
 * afterwards, so type, size and bytes all belong to one file even if the path is replaced
 * meanwhile. The reported size serves for an early refusal and a reservation; the bytes actually
 * read decide.
 */
#include "GlimSystem/Files/ReadFile.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/EntryUse.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

namespace glim::sys {
namespace {

constexpr std::size_t readChunkSize = 64 * 1024;

}  // namespace

// The base takes path before it is moved from, and the sentence uses path_, which is declared
// first and so already set.
NotRegularFileError::NotRegularFileError(std::string path, std::string_view kind)
    : SystemError("open", EINVAL, path), path_(std::move(path)), sentence_(notAFileSentence(path_, kind)) {}

FileTooLargeError::FileTooLargeError(std::string path, std::size_t limit)
    : Error(fmt::format("The file {} is larger than the {} bytes allowed for it.", path, limit)),
      path_(std::move(path)),
      limit_(limit) {}

std::string readFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps open from waiting for a writer when the path names a FIFO, which the type
    // check then refuses.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.isOpen()) throwErrno("open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwErrno("fstat", path);
    if (!S_ISREG(st.st_mode)) {
        NotRegularFileError refusal(path, entryKind(st.st_mode));
        sayOddEntryOnce(path, refusal.what());
        throw refusal;
    }
    // The flag was needed only for the open; the other status flags are kept.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throwErrno("fcntl", path);

    // A negative size would become a huge number in the cast, so it is raised to 0 first.
    const auto reported = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    if (reported > maxBytes) throw FileTooLargeError(path, maxBytes);

    std::string contents;
    contents.reserve(std::min(reported, maxBytes));
    // One byte past the cap is enough to know it was exceeded.
    const std::size_t wanted = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    for (;;) {
        // Never asks past wanted, so the subtraction cannot wrap. With a cap of 100000, full reads
        // take 65536 and then 34465 bytes, after which room is 0.
        const std::size_t room = std::min(readChunkSize, wanted - contents.size());
        if (room == 0) break;
        const std::size_t used = contents.size();
        contents.resize(used + room);
        const ssize_t n = ::read(fd.get(), contents.data() + used, room);
        if (n < 0) {
            // Drops the unfilled tail, so a retry after EINTR appends at the same place.
            contents.resize(used);
            if (errno == EINTR) continue;
            throwErrno("read", path);
        }
        contents.resize(used + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    if (contents.size() > maxBytes) throw FileTooLargeError(path, maxBytes);
    return contents;
}

}  // namespace glim::sys
