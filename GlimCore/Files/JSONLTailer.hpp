#pragma once

#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Time/Clock.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace glim {

// Follows one append-only file of JSON lines, the way a log follower does, and hands each complete
// line to one consumer. It keeps following while the file does not exist yet, is replaced, renamed
// or truncated, and never reports an error to its consumer: file problems are retried quietly, on
// file events and on a recovery tick (PathRecheck): the path is looked at every 5 seconds, and the
// tailer woken only when the entry there changed or its last attempt failed, so a tailer whose
// file does not change never wakes. A missing file, or an entry in its place that is no file, is
// waited for on the events of its folder (sys::waitForPath), so its first line is read as soon as
// it is written; what stands there instead is said once in the log.
//
// Lines are split at the byte LF, decoded from UTF-8 and trimmed of white space at both ends (so a
// CR before the LF goes); empty lines are never delivered. The tailer does not parse JSON.
//
// A line longer than the line limit (its LF included) is never held whole: it is logged once,
// counted and passed over, and the next line is read. An unfinished last line is held only while
// it is read; later reads look through its new bytes for the LF in small pieces and read it whole
// again only once it has ended within the limit. So following a file holds about the limit at most.
//
// Public operations are thread-safe and run one at a time. A long backlog is read in chunks of a
// few MiB, so starting on a large file does not hold it in memory at once.
class JSONLTailer {
public:
    // Where the first file opened after a start is read from. A file found later at the same path
    // (after a delete or rename) is read from its end, unless the position is `Beginning`.
    struct Offset {
        // Clamped to the end of a shorter file.
        std::uint64_t bytes = 0;
        bool operator==(const Offset&) const = default;
    };
    struct Beginning {
        bool operator==(const Beginning&) const = default;
    };
    // Only what is appended later is delivered.
    struct End {
        bool operator==(const End&) const = default;
    };
    using StartPosition = std::variant<Offset, Beginning, End>;

    // A line that is not valid UTF-8 is dropped (strict) or delivered with U+FFFD for each
    // ill-formed sequence (lossy).
    enum class Decoding { strict, lossy };

    struct Record {
        // Trimmed, never empty.
        std::string line;
        // Just past this line's LF: where the next line begins.
        std::uint64_t endOffset = 0;
        // The inode number of the first file this start opened; absent once that file was closed
        // (replaced, renamed, deleted) or truncated, or when it could not be read.
        std::optional<std::uint64_t> initialFileNumber;

        bool operator==(const Record&) const = default;
    };

    // Idle until a stream is requested. `lineLimit` is the longest line delivered, its LF
    // included, in bytes (at least 1).
    JSONLTailer(std::string path, StartPosition start, Decoding decoding, std::size_t lineLimit,
                std::shared_ptr<Clock> clock = Clock::system());
    JSONLTailer(const JSONLTailer&) = delete;
    JSONLTailer& operator=(const JSONLTailer&) = delete;
    // Stops, joining the tailer's threads.
    ~JSONLTailer();

    // Starts following (or, while already following, moves delivery to the new stream: the
    // previous one receives nothing more and finishes). The stream buffers without bound, so
    // reading never waits for the consumer; a consumer that drops or cancels its stream stops
    // the tailer, and a later request starts again from the start position.
    //
    // When the file exists, its start offset is fixed before this returns, so a line appended
    // afterwards is delivered even with `End`. Throws only when the process is out of
    // descriptors or threads.
    AsyncStream<Record>::Stream records();
    // The same, with the line of each record alone.
    AsyncStream<std::string>::Stream lines();

    // Stops following, closes the file and finishes the consumer's stream. Idempotent.
    void stop();

    // The lines skipped for their length since the tailer was made, over every start.
    std::uint64_t skippedLineCount() const { return skippedLines_.load(); }

private:
    struct Channel;
    struct Run;

    using Deliver = std::function<bool(Record&&)>;
    using Finish = std::function<void()>;
    using OnEnd = std::function<void(std::function<void(Termination)>)>;

    void attach(Deliver deliver, Finish finish, const OnEnd& onEnd);
    std::unique_ptr<Run> startRun(Deliver deliver, Finish finish);

    const std::string path_;
    const StartPosition start_;
    const Decoding decoding_;
    const std::size_t lineLimit_;
    const std::shared_ptr<Clock> clock_;
    // Counted by the reading threads, which the tailer joins before it goes.
    std::atomic<std::uint64_t> skippedLines_ = 0;

    // Serialises the public operations. No thread of the tailer takes it, so joining them while
    // holding it cannot deadlock.
    std::mutex operations_;
    std::unique_ptr<Run> run_;
};

}  // namespace glim
