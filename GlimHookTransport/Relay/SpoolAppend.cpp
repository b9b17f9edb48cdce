#include "GlimHookTransport/Relay/SpoolAppend.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::hooks::HookRelay {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds writeBudget{100};
constexpr std::size_t firstTailChunk = 4096;
constexpr std::size_t largestTailChunk = 1024 * 1024;
constexpr int interruptionsAllowed = 8;
constexpr std::chrono::microseconds firstLockPause{1000};
constexpr std::chrono::microseconds longestLockPause{32000};

[[noreturn]] void fail(std::string message) {
    throw AdapterError::io(std::move(message));
}

// errno when the call failed; for a short read or write that set none, EIO.
int failureCode(ssize_t result) {
    return result < 0 && errno != 0 ? errno : EIO;
}

sys::FileDescriptor openSpool(const std::string& path) {
    const std::string folder = sys::parentDirectory(path);
    if (folder != ".") sys::createDirectories(folder, 0700);
    int fd;
    do {
        // Never through a link: appending (and re-moding) would reach whatever it points at.
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int openError = errno;
        // A link, a folder or a socket refuses to open for writing; name what is wrong with it.
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            fail(fmt::format(
                "spool at {} is a symbolic link; the relay writes only to a regular file of its own", path));
        if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
            fail(fmt::format("spool is not a regular file at {}", path));
        fail(fmt::format("cannot open spool at {}: {}", path, openError));
    }
    sys::FileDescriptor spool(fd);

    struct stat status {};
    if (::fstat(spool.get(), &status) != 0 || !S_ISREG(status.st_mode))
        fail(fmt::format("spool is not a regular file at {}", path));
    // Records carry what the harness saw: the owner of someone else's file could read them.
    if (status.st_uid != ::geteuid())
        fail(fmt::format(
            "spool at {} belongs to another user (uid {}); the relay writes only to a file of its own", path,
            status.st_uid));
    if ((status.st_mode & 077) != 0) ::fchmod(spool.get(), 0600);
    return spool;
}

// Polls with a doubling pause, so a brief holder costs a millisecond and a long one is not
// hammered; each pause is spread at random so that relays started together do not retry together.
void lock(const sys::FileDescriptor& spool, const std::string& path, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::microseconds pause = firstLockPause;
    std::minstd_rand spread(static_cast<std::minstd_rand::result_type>(::getpid()));
    for (;;) {
        if (::flock(spool.get(), LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        const std::chrono::microseconds spreadPause{
            std::uniform_int_distribution<std::int64_t>(pause.count() / 2, pause.count())(spread)};
        std::this_thread::sleep_for(std::min<Clock::duration>(spreadPause, deadline - now));
        pause = std::min(pause * 2, longestLockPause);
    }
    fail(fmt::format(
        "spool is busy at {}: gave up after waiting {} ms for another writer; the record was not written",
        path, wait.count()));
}

// The length up to and including the last line feed; a partial record after it is cut off. The
// scan reads backwards in chunks that grow to a bound: a whole tail costs one small read, and a
// partial one of any length is found without holding more than one chunk.
off_t repairTail(const sys::FileDescriptor& spool, const std::string& path, off_t end) {
    std::vector<char> buffer;
    std::size_t chunk = firstTailChunk;
    off_t valid = 0;
    for (off_t position = end; position > 0; chunk = std::min(chunk * 2, largestTailChunk)) {
        const auto size = static_cast<std::size_t>(std::min<off_t>(position, static_cast<off_t>(chunk)));
        const off_t start = position - static_cast<off_t>(size);
        buffer.resize(size);
        ssize_t read;
        do {
            errno = 0;
            read = ::pread(spool.get(), buffer.data(), size, start);
        } while (read < 0 && errno == EINTR);
        if (read != static_cast<ssize_t>(size))
            fail(fmt::format("cannot read spool tail at {}: {}", path, failureCode(read)));
        if (const void* lineFeed = ::memrchr(buffer.data(), '\n', size)) {
            valid = start + static_cast<off_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1;
            break;
        }
        position = start;
    }
    if (valid < end && ::ftruncate(spool.get(), valid) != 0)
        fail(fmt::format("cannot repair spool tail at {}: {}", path, errno));
    return valid;
}

// Empty when every byte was written, else the failure's sentence.
std::string writeRecord(const sys::FileDescriptor& spool, const std::string& path, std::string_view line) {
    const Clock::time_point deadline = Clock::now() + writeBudget;
    int interruptions = 0;
    while (!line.empty()) {
        if (Clock::now() >= deadline) return fmt::format("spool write timed out at {}", path);
        errno = 0;
        const ssize_t written = ::write(spool.get(), line.data(), line.size());
        if (written < 0 && errno == EINTR && ++interruptions <= interruptionsAllowed) continue;
        if (written <= 0 || static_cast<std::size_t>(written) > line.size())
            return fmt::format("cannot write spool at {}: {}", path, failureCode(written));
        line.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

void appendToSpool(const nlohmann::ordered_json& payload, const std::string& spoolPath,
                   std::chrono::milliseconds lockWait, AnsweredLive answeredLive) {
    const std::string line = spoolLine(SpoolRecord{
        .eventID = UUID::random(),
        .receivedAt = Date::fromSystemClock(std::chrono::system_clock::now()),
        .payload = payload,
        .answeredLive = answeredLive == AnsweredLive::yes,
    });
    // The reader would never hand a longer line on, and later records would wait behind it.
    if (line.size() > longestSpoolLine)
        fail(fmt::format("record of {} bytes is longer than a spool line may be ({} bytes); not written to {}",
                         line.size(), longestSpoolLine, spoolPath));
    // The record holds the payload one level deeper; the reader would drop a record it cannot parse.
    if (json::nestsDeeperThan(line, json::maximumNestingDepth))
        fail(fmt::format("hook payload nests deeper than a spool record may ({} levels); not written to {}",
                         json::maximumNestingDepth - 1, spoolPath));

    // Closing the descriptor releases the lock on every path.
    const sys::FileDescriptor spool = openSpool(spoolPath);
    lock(spool, spoolPath, lockWait);
    const off_t end = ::lseek(spool.get(), 0, SEEK_END);
    if (end < 0) fail(fmt::format("cannot seek spool at {}", spoolPath));
    const off_t valid = repairTail(spool, spoolPath, end);

    const std::string failure = writeRecord(spool, spoolPath, line);
    if (failure.empty()) return;
    if (::ftruncate(spool.get(), valid) != 0)
        fail(fmt::format("cannot roll back partial spool record at {}: {}", spoolPath, errno));
    fail(failure);
}

}  // namespace glim::hooks::HookRelay
