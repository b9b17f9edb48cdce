#include "GlimCore/Files/JSONLFollower.hpp"

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace glim {
namespace {

// Big enough that a backlog is read in few system calls, small enough that starting on a large
// file does not hold it whole.
constexpr std::size_t readChunkSize = std::size_t{4} << 20;
// An unfinished line is looked through for its LF in pieces of this size, on the stack, so
// following one as it grows, however long, holds none of it.
constexpr std::size_t scanChunkSize = std::size_t{64} << 10;

}  // namespace

JSONLFollower::JSONLFollower(std::string path, JSONLTailer::StartPosition start,
                             JSONLTailer::Decoding decoding, std::size_t lineLimit,
                             std::atomic<std::uint64_t>& skippedLines)
    : path_(std::move(path)),
      start_(start),
      decoding_(decoding),
      lineLimit_(std::max<std::size_t>(lineLimit, 1)),
      skippedLines_(skippedLines) {}

JSONLFollower::OpenOutcome JSONLFollower::open() {
    if (file_.isOpen()) return OpenOutcome::opened;
    // O_NONBLOCK keeps open from waiting for a writer should the path name a FIFO.
    sys::FileDescriptor file = sys::tryOpen(path_, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!file.isOpen()) {
        openError_ = errno;
        return errno == ENOENT || errno == ENOTDIR ? OpenOutcome::missing : OpenOutcome::failed;
    }
    const std::optional<sys::PathInfo> status = sys::fstatIfAny(file);
    if (!status) return OpenOutcome::failed;
    if (status->type != sys::FileType::regular) return OpenOutcome::unusable;
    problem_.reset();

    const std::uint64_t size = status->size;
    if (isInitialFile_) initialFileNumber_ = static_cast<std::uint64_t>(status->inode);
    offsetFollowsLineFeed_ = false;
    offset_ = std::visit(
        [&](const auto& position) -> std::uint64_t {
            using Position = std::decay_t<decltype(position)>;
            if constexpr (std::is_same_v<Position, JSONLTailer::Beginning>)
                return 0;
            else if constexpr (std::is_same_v<Position, JSONLTailer::End>)
                return size;
            else
                return isInitialFile_ ? std::min(position.bytes, size) : size;
        },
        start_);
    file_ = std::move(file);
    // Watching before the first read: a line appended in between then still raises an event.
    events_ = sys::FileEvents::watchDescriptor(file_.get());
    return OpenOutcome::opened;
}

bool JSONLFollower::readAvailable(const Deliver& deliver, const std::stop_token& stop) {
    if (!file_.isOpen()) return true;
    // The open file, not the path: after a rename the path may name another file, whose size
    // says nothing about this one.
    const std::optional<sys::PathInfo> status = sys::fstatIfAny(file_);
    if (!status) return false;
    if (status->size < scannedThrough_.value_or(offset_)) readAgainFromStart();
    // Bytes from offset_ on that are read but not yet split: the unfinished last line, always
    // shorter than the line limit.
    std::string pending;
    while (!stop.stop_requested()) {
        if (scannedThrough_) {
            const std::optional<bool> scanned = scanUnfinishedLine();
            if (!scanned) return false;
            if (!*scanned) return true;
            continue;
        }
        const std::size_t used = pending.size();
        // Reading on past a delivered line, the read takes that line's LF along: a file truncated
        // and grown again, or rewritten, past the offset has something else there. One read for
        // both, so a rewrite cannot slip in between the check and the bytes it vouches for.
        const std::size_t lineFeed = used == 0 && offsetFollowsLineFeed_ ? 1 : 0;
        // An unfinished line is read on only as far as the limit, where it either ends or is
        // known to be too long.
        const std::size_t wanted = used == 0 ? readChunkSize : std::min(readChunkSize, lineLimit_ - used);
        pending.resize(used + lineFeed + wanted);
        const std::optional<std::size_t> count = sys::tryPread(
            file_, pending.data() + used, lineFeed + wanted, static_cast<off_t>(offset_ + used - lineFeed));
        if (!count || *count == 0) {
            // Later reads look through the rest of the unfinished line before they hold it again.
            if (used > 0) scannedThrough_ = offset_ + used;
            return count.has_value();
        }
        pending.resize(used + *count);
        if (lineFeed == 1) {
            if (pending.front() != '\n') {
                readAgainFromStart();
                pending.clear();
                continue;
            }
            pending.erase(0, 1);
            if (pending.empty()) return true;
        }
        const std::optional<std::size_t> consumed = deliverLines(pending, deliver);
        if (!consumed) return true;
        offset_ += *consumed;
        if (*consumed > 0) offsetFollowsLineFeed_ = true;
        pending.erase(0, *consumed);
        if (pending.size() >= lineLimit_) {
            // No LF can come soon enough: the line is too long whatever follows.
            skip(offset_);
            tooLong_ = true;
            scannedThrough_ = offset_ + pending.size();
            pending.clear();
        }
    }
    return true;
}

bool JSONLFollower::pathNamesOpenFile() const {
    const std::optional<sys::PathInfo> atPath = sys::statIfAny(path_);
    const std::optional<sys::PathInfo> open = atPath ? sys::fstatIfAny(file_) : std::nullopt;
    return open && atPath->device == open->device && atPath->inode == open->inode;
}

void JSONLFollower::reportProblem() {
    std::optional<std::string> problem = sys::entryProblem(path_, sys::EntryUse::regularFile);
    if (problem && problem != problem_) {
        static const sys::Log log("tailer");
        log.warning("{}; the file is followed once that is done", *problem);
    }
    problem_ = std::move(problem);
}

void JSONLFollower::reportOpenFailure() {
    std::string problem;
    if (openError_ == ELOOP)
        problem = fmt::format(
            "{} is a symbolic link that leads round in a loop: point it at the file, or put "
            "the file itself in its place; the file is followed once that is done",
            path_);
    else if (openError_ == EACCES || openError_ == EPERM)
        problem = fmt::format(
            "{} cannot be read ({}): let this user read it and search its folders; the file "
            "is followed once that is done",
            path_, std::strerror(openError_));
    else
        problem = fmt::format("{} cannot be opened ({}); it is tried again every {} seconds", path_,
                              std::strerror(openError_), PathRecheck::interval.count());
    if (problem != problem_) {
        static const sys::Log log("tailer");
        log.warning("{}", problem);
    }
    problem_ = std::move(problem);
}

std::vector<sys::FileEvent> JSONLFollower::waitForEvents(const sys::Waker& waker) {
    if (events_) return events_->waitForEvents(sys::waitForever, &waker);
    sys::pollWait(waker.fd(), sys::PollInterest::readable, sys::waitForever);
    return {};
}

void JSONLFollower::close() {
    events_.reset();
    file_.reset();
    offset_ = 0;
    offsetFollowsLineFeed_ = false;
    scannedThrough_.reset();
    tooLong_ = false;
    initialFileNumber_.reset();
    isInitialFile_ = false;
}

void JSONLFollower::readAgainFromStart() {
    offset_ = 0;
    offsetFollowsLineFeed_ = false;
    scannedThrough_.reset();
    tooLong_ = false;
    initialFileNumber_.reset();
}

void JSONLFollower::skip(std::uint64_t start) const {
    const std::uint64_t skipped = ++skippedLines_;
    static const sys::Log log("tailer");
    log.warning("skipped the line at byte {} of {}: it is longer than {} bytes ({} skipped so far)", start,
                path_, lineLimit_, skipped);
}

std::optional<bool> JSONLFollower::scanUnfinishedLine() {
    std::array<char, scanChunkSize> piece;
    const std::optional<std::size_t> count =
        sys::tryPread(file_, piece.data(), piece.size(), static_cast<off_t>(*scannedThrough_));
    if (!count) return std::nullopt;
    if (*count == 0) return false;
    const void* found = std::memchr(piece.data(), '\n', *count);
    if (found == nullptr) {
        *scannedThrough_ += static_cast<std::uint64_t>(*count);
        if (!tooLong_ && *scannedThrough_ - offset_ >= lineLimit_) {
            skip(offset_);
            tooLong_ = true;
        }
        return true;
    }
    const std::uint64_t lineEnd =
        *scannedThrough_ + static_cast<std::uint64_t>(static_cast<const char*>(found) - piece.data()) + 1;
    if (lineEnd - offset_ > lineLimit_) {
        if (!tooLong_) skip(offset_);
        offset_ = lineEnd;
        offsetFollowsLineFeed_ = true;
    }
    scannedThrough_.reset();
    tooLong_ = false;
    return true;
}

std::optional<std::size_t> JSONLFollower::deliverLines(std::string_view bytes, const Deliver& deliver) const {
    std::size_t start = 0;
    for (;;) {
        const void* found = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        if (found == nullptr) return start;
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const std::string_view raw = bytes.substr(start, end - start);
        const std::size_t lineStart = start;
        start = end + 1;
        if (raw.empty()) continue;
        if (raw.size() >= lineLimit_) {
            skip(offset_ + lineStart);
            continue;
        }
        std::string line;
        if (sys::isValidUtf8(raw))
            line = sys::trimmed(raw);
        else if (decoding_ == JSONLTailer::Decoding::lossy)
            line = sys::trimmed(sys::decodeUtf8Lossy(raw));
        if (line.empty()) continue;
        if (!deliver({std::move(line), offset_ + start, initialFileNumber_})) return std::nullopt;
    }
}

}  // namespace glim
