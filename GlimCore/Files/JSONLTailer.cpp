#include "GlimCore/Files/JSONLTailer.hpp"

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Events/PathAppearance.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace glim {
namespace {

using namespace std::chrono_literals;

// Big enough that a backlog is read in few system calls, small enough that starting on a large
// file does not hold it whole.
constexpr std::size_t readChunkSize = std::size_t{4} << 20;
// An unfinished line is looked through for its LF in pieces of this size, on the stack, so
// following one as it grows, however long, holds none of it.
constexpr std::size_t scanChunkSize = std::size_t{64} << 10;

// The state of the file being followed. Touched by the reading thread only (and by the starting
// thread before that one exists).
class Follower {
public:
    // `unusable`: something that is no regular file stands at the path, or a link to nothing.
    enum class OpenOutcome { opened, missing, unusable, failed };

    Follower(std::string path, JSONLTailer::StartPosition start, JSONLTailer::Decoding decoding,
             std::size_t lineLimit, std::atomic<std::uint64_t>& skippedLines)
        : path_(std::move(path)),
          start_(start),
          decoding_(decoding),
          lineLimit_(std::max<std::size_t>(lineLimit, 1)),
          skippedLines_(skippedLines) {}

    bool holdsFile() const { return file_.isOpen(); }
    const std::string& path() const { return path_; }

    OpenOutcome open() {
        if (file_.isOpen()) return OpenOutcome::opened;
        int fd = -1;
        do {
            // O_NONBLOCK keeps open from waiting for a writer should the path name a FIFO.
            fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            openError_ = errno;
            return errno == ENOENT || errno == ENOTDIR ? OpenOutcome::missing : OpenOutcome::failed;
        }
        sys::FileDescriptor file(fd);
        struct stat status {};
        if (::fstat(file.get(), &status) != 0) return OpenOutcome::failed;
        if (!S_ISREG(status.st_mode)) return OpenOutcome::unusable;
        problem_.reset();

        const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
        if (isInitialFile_) initialFileNumber_ = static_cast<std::uint64_t>(status.st_ino);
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

    // Delivers every complete line from the offset on; returns early when the consumer is gone.
    // A failure leaves the offset just past the last line delivered, for the next attempt, and
    // returns false.
    bool readAvailable(const std::function<bool(JSONLTailer::Record&&)>& deliver,
                       const std::stop_token& stop) {
        if (!file_.isOpen()) return true;
        // The open file, not the path: after a rename the path may name another file, whose size
        // says nothing about this one.
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0) return false;
        if (static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)) < scannedThrough_.value_or(offset_))
            readAgainFromStart();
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
            ssize_t count = -1;
            do {
                count = ::pread(file_.get(), pending.data() + used, lineFeed + wanted,
                                static_cast<off_t>(offset_ + used - lineFeed));
            } while (count < 0 && errno == EINTR);
            if (count <= 0) {
                // Later reads look through the rest of the unfinished line before they hold it again.
                if (used > 0) scannedThrough_ = offset_ + used;
                return count == 0;
            }
            pending.resize(used + static_cast<std::size_t>(count));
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

    // Whether the path still names the open file. False also when the path cannot be read.
    bool pathNamesOpenFile() const {
        struct stat atPath {};
        struct stat open {};
        if (::stat(path_.c_str(), &atPath) != 0 || ::fstat(file_.get(), &open) != 0) return false;
        return atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
    }

    // Says once, for as long as it lasts, what stands at the path in place of the file.
    void reportProblem() {
        std::optional<std::string> problem = sys::entryProblem(path_, sys::EntryUse::regularFile);
        if (problem && problem != problem_) {
            static const sys::Log log("tailer");
            log.warning("{}; the file is followed once that is done", *problem);
        }
        problem_ = std::move(problem);
    }

    // Says once, for as long as it lasts, why the last open failed.
    void reportOpenFailure() {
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

    // Events of the open file, or nothing once the waker fires.
    std::vector<sys::FileEvent> waitForEvents(const sys::Waker& waker) {
        if (events_) return events_->waitForEvents(sys::waitForever, &waker);
        sys::pollWait(waker.fd(), sys::PollInterest::readable, sys::waitForever);
        return {};
    }

    void close() {
        events_.reset();
        file_.reset();
        offset_ = 0;
        offsetFollowsLineFeed_ = false;
        scannedThrough_.reset();
        tooLong_ = false;
        initialFileNumber_.reset();
        isInitialFile_ = false;
    }

private:
    // The file is no longer the one the offset was measured in; lines read before may come again.
    void readAgainFromStart() {
        offset_ = 0;
        offsetFollowsLineFeed_ = false;
        scannedThrough_.reset();
        tooLong_ = false;
        initialFileNumber_.reset();
    }

    // Counts and logs, once, the too-long line that begins at `start`.
    void skip(std::uint64_t start) const {
        const std::uint64_t skipped = ++skippedLines_;
        static const sys::Log log("tailer");
        log.warning("skipped the line at byte {} of {}: it is longer than {} bytes ({} skipped so far)", start,
                    path_, lineLimit_, skipped);
    }

    // Looks on through the unfinished line at offset_ for its LF. Once found, a line within the
    // limit is read whole by the next read; a longer one is passed over, its LF then read again
    // for the check that the next line follows a line feed. False when there is nothing more to
    // read for now, nullopt when the read failed.
    std::optional<bool> scanUnfinishedLine() {
        std::array<char, scanChunkSize> piece;
        ssize_t count = -1;
        do {
            count = ::pread(file_.get(), piece.data(), piece.size(), static_cast<off_t>(*scannedThrough_));
        } while (count < 0 && errno == EINTR);
        if (count < 0) return std::nullopt;
        if (count == 0) return false;
        const void* found = std::memchr(piece.data(), '\n', static_cast<std::size_t>(count));
        if (found == nullptr) {
            *scannedThrough_ += static_cast<std::uint64_t>(count);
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

    // Bytes consumed through the last line feed, or nullopt when the consumer is gone.
    std::optional<std::size_t> deliverLines(std::string_view bytes,
                                            const std::function<bool(JSONLTailer::Record&&)>& deliver) const {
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

    const std::string path_;
    const JSONLTailer::StartPosition start_;
    const JSONLTailer::Decoding decoding_;
    const std::size_t lineLimit_;
    std::atomic<std::uint64_t>& skippedLines_;

    sys::FileDescriptor file_;
    std::optional<sys::FileEvents> events_;
    // Where the next read starts; between reads always just past the last complete line.
    std::uint64_t offset_ = 0;
    // Whether offset_ lies just past a line feed this tailer read, rather than where the start
    // position put it (the end of a file may be mid-line).
    bool offsetFollowsLineFeed_ = false;
    // While the unfinished line at offset_ is looked through rather than held: how far its bytes
    // were found to hold no LF, and whether that is already more than the limit allows.
    std::optional<std::uint64_t> scannedThrough_;
    bool tooLong_ = false;
    std::optional<std::uint64_t> initialFileNumber_;
    bool isInitialFile_ = true;
    // What was last said about the entry at the path.
    std::optional<std::string> problem_;
    // Why the last open failed.
    int openError_ = 0;
};

bool replacedOrRemoved(const std::vector<sys::FileEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const sys::FileEvent& event) {
        return event.kind == sys::FileEvent::Kind::deleted || event.kind == sys::FileEvent::Kind::moved;
    });
}

}  // namespace

// What the tailer's threads share with it and with the consumer's termination handler.
struct JSONLTailer::Channel {
    Channel(Deliver deliver, Finish finish) : deliver(std::move(deliver)), finish(std::move(finish)) {}

    bool deliverRecord(Record&& record) {
        // Yielding under the lock keeps a replaced consumer from receiving anything more.
        std::lock_guard lock(mutex);
        return deliver && deliver(std::move(record));
    }

    // False once this run has stopped; else the previous consumer comes back in the arguments,
    // to be released outside the lock.
    bool replaceConsumer(Deliver& newDeliver, Finish& newFinish, std::uint64_t& newGeneration) {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        std::swap(deliver, newDeliver);
        std::swap(finish, newFinish);
        newGeneration = ++generation;
        return true;
    }

    // Ends the run for a consumer that went away, unless it was replaced meanwhile.
    void stopIfCurrent(std::uint64_t consumerGeneration) {
        {
            std::lock_guard lock(mutex);
            if (stopped || generation != consumerGeneration) return;
            stopped = true;
        }
        stop.request_stop();
    }

    std::pair<Deliver, Finish> takeConsumer() {
        std::lock_guard lock(mutex);
        stopped = true;
        return {std::exchange(deliver, nullptr), std::exchange(finish, nullptr)};
    }

    void requestRefresh() {
        {
            std::lock_guard lock(mutex);
            refreshDue = true;
        }
        waker.wake();
    }

    bool takeRefresh() {
        std::lock_guard lock(mutex);
        return std::exchange(refreshDue, false);
    }

    std::mutex mutex;
    Deliver deliver;
    Finish finish;
    std::uint64_t generation = 0;
    bool stopped = false;
    bool refreshDue = false;

    // Ends both threads; each Task's own stop request is linked to it.
    std::stop_source stop;
    const sys::Waker waker = sys::Waker::create();
};

struct JSONLTailer::Run {
    std::shared_ptr<Channel> channel;
    // The recovery tick: only a change at the path (or a failed attempt) wakes the reader.
    std::optional<PathRecheck::Registration> recheck;
    // Declared last, so it is joined before the channel and the recheck are released.
    std::optional<Task> reader;
};

namespace {

template <class Channel>
void follow(Follower& follower, Channel& channel, const PathRecheck::Registration& recheck, std::stop_token stop) {
    const std::stop_callback wakeOnStop(stop, [&channel] { channel.waker.wake(); });
    const auto deliver = [&channel](JSONLTailer::Record&& record) {
        return channel.deliverRecord(std::move(record));
    };
    bool readDue = follower.holdsFile();
    while (!stop.stop_requested()) {
        if (!follower.holdsFile()) {
            const Follower::OpenOutcome outcome = follower.open();
            if (outcome == Follower::OpenOutcome::opened) {
                readDue = true;
            } else {
                if (outcome == Follower::OpenOutcome::failed) {
                    // Unreadable for now (refused, a loop of links, out of descriptors): the recovery
                    // tick tries again whether or not the path changes.
                    follower.reportOpenFailure();
                    recheck.callAgain();
                } else {
                    // The first line of a file that is yet to be made is read as soon as it is made;
                    // an entry in its place is waited on the same way, never looked at again and again.
                    follower.reportProblem();
                    if (sys::waitForPath(follower.path(), sys::EntryUse::regularFile, channel.waker) ==
                        sys::PathAppearance::mayExist)
                        continue;
                }
                // Woken, or without a watch: the recovery tick looks again once the path changes.
                sys::pollWait(channel.waker.fd(), sys::PollInterest::readable, sys::waitForever);
                channel.waker.drain();
                channel.takeRefresh();
                continue;
            }
        }
        if (readDue) {
            readDue = false;
            // A read that failed is tried again at the next tick, whether or not the path changes.
            if (!follower.readAvailable(deliver, stop)) recheck.callAgain();
            continue;
        }
        const std::vector<sys::FileEvent> events = follower.waitForEvents(channel.waker);
        channel.waker.drain();
        const bool refresh = channel.takeRefresh();
        if (stop.stop_requested()) break;
        // The tick also catches a replacement whose events were lost or never watched.
        if (replacedOrRemoved(events) || (refresh && !follower.pathNamesOpenFile())) {
            // Lines written just before a rotation are still in the old file.
            follower.readAvailable(deliver, stop);
            follower.close();
        } else if (refresh || !events.empty()) {
            readDue = true;
        }
    }
}

}  // namespace

JSONLTailer::JSONLTailer(std::string path, StartPosition start, Decoding decoding, std::size_t lineLimit,
                         std::shared_ptr<Clock> clock)
    : path_(std::move(path)), start_(start), decoding_(decoding), lineLimit_(lineLimit), clock_(std::move(clock)) {}

JSONLTailer::~JSONLTailer() {
    stop();
}

AsyncStream<JSONLTailer::Record>::Stream JSONLTailer::records() {
    auto pair = AsyncStream<Record>::make();
    const auto continuation = pair.continuation;
    attach([continuation](
               Record&& record) { return continuation.yield(std::move(record)) != YieldResult::terminated; },
           [continuation] { continuation.finish(); },
           [&continuation](std::function<void(Termination)> handler) {
               continuation.onTermination(std::move(handler));
           });
    return std::move(pair.stream);
}

AsyncStream<std::string>::Stream JSONLTailer::lines() {
    auto pair = AsyncStream<std::string>::make();
    const auto continuation = pair.continuation;
    attach(
        [continuation](Record&& record) {
            return continuation.yield(std::move(record.line)) != YieldResult::terminated;
        },
        [continuation] { continuation.finish(); },
        [&continuation](std::function<void(Termination)> handler) {
            continuation.onTermination(std::move(handler));
        });
    return std::move(pair.stream);
}

void JSONLTailer::attach(Deliver deliver, Finish finish, const OnEnd& onEnd) {
    const std::lock_guard operations(operations_);
    std::uint64_t generation = 0;
    if (!run_ || !run_->channel->replaceConsumer(deliver, finish, generation)) {
        // A run whose consumer went away has ended on its own; join it before starting anew.
        run_.reset();
        run_ = startRun(std::move(deliver), std::move(finish));
    }
    // Releasing a replaced consumer finishes its stream; its handler sees a stale generation.
    deliver = nullptr;
    finish = nullptr;
    onEnd([channel = std::weak_ptr<Channel>(run_->channel), generation](Termination) {
        if (const auto current = channel.lock()) current->stopIfCurrent(generation);
    });
}

std::unique_ptr<JSONLTailer::Run> JSONLTailer::startRun(Deliver deliver, Finish finish) {
    auto run = std::make_unique<Run>();
    run->channel = std::make_shared<Channel>(std::move(deliver), std::move(finish));
    auto follower = std::make_shared<Follower>(path_, start_, decoding_, lineLimit_, skippedLines_);
    // Looked at before the file is opened, so that whatever changes after the open is found.
    run->recheck.emplace(PathRecheck::watch(clock_, path_, [channel = std::weak_ptr<Channel>(run->channel)] {
        if (const auto alive = channel.lock()) alive->requestRefresh();
    }));
    // Fixes the start offset before the caller goes on; whatever fails is retried by the reader.
    follower->open();

    run->reader.emplace([channel = run->channel, follower, recheck = &*run->recheck](std::stop_token own) {
        const std::stop_callback link(std::move(own), [&channel] { channel->stop.request_stop(); });
        follow(*follower, *channel, *recheck, channel->stop.get_token());
        // Close the file now rather than when the tailer joins this thread.
        follower->close();
    });
    return run;
}

void JSONLTailer::stop() {
    const std::lock_guard operations(operations_);
    std::unique_ptr<Run> run = std::move(run_);
    if (!run) return;
    auto [deliver, finish] = run->channel->takeConsumer();
    run->channel->stop.request_stop();
    run.reset();
    deliver = nullptr;
    if (finish) finish();
}

}  // namespace glim
