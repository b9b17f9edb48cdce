#pragma once

#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// The reading half of a JSONLTailer: the file being followed, where its next line begins, and
// the lines it delivers. Touched by the tailer's reading thread only (and by the starting thread
// before that one exists).
class JSONLFollower {
public:
    // `unusable`: something that is no regular file stands at the path, or a link to nothing.
    enum class OpenOutcome { opened, missing, unusable, failed };
    // False once the consumer is gone.
    using Deliver = std::function<bool(JSONLTailer::Record&&)>;

    // `skippedLines` counts the lines passed over for their length; it outlives the follower.
    JSONLFollower(std::string path, JSONLTailer::StartPosition start, JSONLTailer::Decoding decoding,
                  std::size_t lineLimit, std::atomic<std::uint64_t>& skippedLines);

    bool holdsFile() const { return file_.isOpen(); }
    const std::string& path() const { return path_; }

    OpenOutcome open();
    // Delivers every complete line from the offset on; returns early when the consumer is gone.
    // A failure leaves the offset just past the last line delivered, for the next attempt, and
    // returns false.
    bool readAvailable(const Deliver& deliver, const std::stop_token& stop);
    // Whether the path still names the open file. False also when the path cannot be read.
    bool pathNamesOpenFile() const;
    // Says once, for as long as it lasts, what stands at the path in place of the file.
    void reportProblem();
    // Says once, for as long as it lasts, why the last open failed.
    void reportOpenFailure();
    // Events of the open file, or nothing once the waker fires.
    std::vector<sys::FileEvent> waitForEvents(const sys::Waker& waker);
    void close();

private:
    // The file is no longer the one the offset was measured in; lines read before may come again.
    void readAgainFromStart();
    // Counts and logs, once, the too-long line that begins at `start`.
    void skip(std::uint64_t start) const;
    // Looks on through the unfinished line at offset_ for its LF. Once found, a line within the
    // limit is read whole by the next read; a longer one is passed over, its LF then read again
    // for the check that the next line follows a line feed. False when there is nothing more to
    // read for now, nullopt when the read failed.
    std::optional<bool> scanUnfinishedLine();
    // Bytes consumed through the last line feed, or nullopt when the consumer is gone.
    std::optional<std::size_t> deliverLines(std::string_view bytes, const Deliver& deliver) const;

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

}  // namespace glim
