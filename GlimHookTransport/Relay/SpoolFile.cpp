#include "GlimHookTransport/Relay/SpoolFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::hooks {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds writeBudget{100};
constexpr std::size_t firstTailChunk = 4096;
constexpr std::size_t largestTailChunk = 1024 * 1024;
constexpr int interruptionsAllowed = 8;
constexpr std::chrono::microseconds firstLockPause{1000};
constexpr std::chrono::microseconds longestLockPause{32000};

constexpr std::string_view writeAdvice = "check that the disk has room and the spool can be written";

[[noreturn]] void fail(std::string message) {
    throw AdapterError::io(std::move(message));
}

// "<what> at <path>: <the system's reason>; <what to do>".
[[noreturn]] void failWith(std::string_view what, const std::string& path, int code,
                           std::string_view advice) {
    fail(fmt::format("{} at {}: {}; {}", what, path, std::strerror(code), advice));
}

// errno when the call failed; for a short read or write that set none, EIO.
int failureCode(ssize_t result) {
    return result < 0 && errno != 0 ? errno : EIO;
}

}  // namespace

SpoolFile SpoolFile::open(const std::string& path) {
    const auto openSpool = [&path] {
        int fd;
        do {
            // Never through a link: appending (and re-moding) would reach whatever it points at.
            fd =
                ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    // The folder is there on every run but a harness's first: it is made only when that fails.
    int fd = openSpool();
    if (fd < 0 && errno == ENOENT) {
        const std::string folder = sys::parentDirectory(path);
        if (folder != ".") sys::createDirectories(folder, 0700);
        fd = openSpool();
    }
    if (fd < 0) {
        const int openError = errno;
        // A link, a folder or a socket refuses to open for writing; name what is wrong with it.
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            fail(fmt::format(
                "spool at {} is a symbolic link; the relay writes only to a regular file of its own", path));
        if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
            fail(fmt::format("spool is not a regular file at {}", path));
        failWith("cannot open spool", path, openError,
                 "check that its folder belongs to you and can be written, and that the disk has room");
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
    return SpoolFile(path, std::move(spool));
}

// Polls with a doubling pause, so a brief holder costs a millisecond and a long one is not
// hammered; each pause is spread at random so that relays started together do not retry together.
bool SpoolFile::lock(Clock::time_point since, std::chrono::milliseconds wait) {
    const Clock::time_point deadline = since + wait;
    std::chrono::microseconds pause = firstLockPause;
    // Seeded only once the lock is found busy: the first try nearly always takes it.
    std::optional<std::minstd_rand> spread;
    for (;;) {
        if (::flock(file_.get(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) failWith("cannot lock spool", path_, errno, writeAdvice);
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        if (!spread) spread.emplace(static_cast<std::minstd_rand::result_type>(::getpid()));
        const std::chrono::microseconds spreadPause{
            std::uniform_int_distribution<std::int64_t>(pause.count() / 2, pause.count())(*spread)};
        std::this_thread::sleep_for(std::min<Clock::duration>(spreadPause, deadline - now));
        pause = std::min(pause * 2, longestLockPause);
    }
}

// The scan reads backwards in chunks that grow to a bound: a whole tail costs one small read, and
// a partial one of any length is found without holding more than one chunk.
off_t SpoolFile::repairTail() {
    const off_t end = ::lseek(file_.get(), 0, SEEK_END);
    if (end < 0) failWith("cannot seek spool", path_, errno, writeAdvice);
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
            read = ::pread(file_.get(), buffer.data(), size, start);
        } while (read < 0 && errno == EINTR);
        if (read != static_cast<ssize_t>(size))
            failWith("cannot read spool tail", path_, failureCode(read), writeAdvice);
        if (const void* lineFeed = ::memrchr(buffer.data(), '\n', size)) {
            valid = start + static_cast<off_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1;
            break;
        }
        position = start;
    }
    if (valid < end && ::ftruncate(file_.get(), valid) != 0)
        failWith("cannot repair spool tail", path_, errno, writeAdvice);
    return valid;
}

void SpoolFile::append(std::string_view line, off_t validLength) {
    const Clock::time_point deadline = Clock::now() + writeBudget;
    int interruptions = 0;
    std::string failure;
    while (!line.empty()) {
        if (Clock::now() >= deadline) {
            failure = fmt::format("spool write timed out at {}; {}", path_, writeAdvice);
            break;
        }
        errno = 0;
        const ssize_t written = ::write(file_.get(), line.data(), line.size());
        if (written < 0 && errno == EINTR && ++interruptions <= interruptionsAllowed) continue;
        if (written <= 0 || static_cast<std::size_t>(written) > line.size()) {
            failure = fmt::format("cannot write spool at {}: {}; {}", path_,
                                  std::strerror(failureCode(written)), writeAdvice);
            break;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
    if (failure.empty()) return;
    if (!cutBack(validLength))
        failWith("cannot roll back partial spool record", path_, errno,
                 "the spool ends in a partial record, which the next append cuts off");
    fail(failure);
}

bool SpoolFile::cutBack(off_t length) {
    return ::ftruncate(file_.get(), length) == 0;
}

}  // namespace glim::hooks
