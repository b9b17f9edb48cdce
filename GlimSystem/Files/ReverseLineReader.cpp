#include "GlimSystem/Files/ReverseLineReader.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace glim::sys::ReverseLineReader {
namespace {

// Reads exactly `size` bytes at `offset`; false on an error or a file that shrank meanwhile.
bool readFully(int fd, char* into, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t count = ::pread(fd, into, size, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        into += count;
        size -= static_cast<std::size_t>(count);
        offset += count;
    }
    return true;
}

}  // namespace

std::optional<std::string> scan(const std::string& path, std::int64_t byteBudget, std::int64_t chunkSize,
                                const std::function<bool(std::string_view line)>& accepts) {
    if (chunkSize <= 0) return std::nullopt;
    // O_NONBLOCK keeps open from waiting for a writer should the path name a FIFO.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

    std::int64_t position = status.st_size;
    std::int64_t bytesRead = 0;
    // The start of the earliest line seen so far, which may begin before the chunk it came in.
    std::string carried;
    std::string joined;
    while (position > 0 && bytesRead < byteBudget) {
        const std::int64_t chunk = std::min(position, chunkSize);
        const auto chunkBytes = static_cast<std::size_t>(chunk);
        joined.resize(chunkBytes + carried.size());
        std::memcpy(joined.data() + chunkBytes, carried.data(), carried.size());
        if (!readFully(file.get(), joined.data(), chunkBytes, static_cast<off_t>(position - chunk)))
            return std::nullopt;
        bytesRead += chunk;
        position -= chunk;

        std::size_t end = joined.size();
        for (;;) {
            const void* found = end == 0 ? nullptr : ::memrchr(joined.data(), '\n', end);
            if (found == nullptr) break;
            const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - joined.data());
            const std::string_view line(joined.data() + lineFeed + 1, end - lineFeed - 1);
            if (!line.empty() && accepts(line)) return std::string(line);
            end = lineFeed;
        }
        // Without a line feed before it, the first piece is a whole line only at the file's start.
        const std::string_view first(joined.data(), end);
        if (position == 0) {
            if (!first.empty() && accepts(first)) return std::string(first);
            break;
        }
        carried.assign(first);
    }
    return std::nullopt;
}

}  // namespace glim::sys::ReverseLineReader
