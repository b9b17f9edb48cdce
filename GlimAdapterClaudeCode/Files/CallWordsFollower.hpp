#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "GlimSystem/Time/Clock.hpp"

namespace glim::claude {

// Follows the transcript of each session whose tool call is under way. Claude Code announces a
// call through its hooks a moment before it writes the words that led to the call, so the words
// read at the hook are often the previous step's; following the transcript until the call ends
// finds the new ones as they are written.
//
// One tailer and one thread for each followed session. Lines reach `OnLine` on that thread, one
// at a time and in file order. Every member may be called from any thread; `stop` and the
// destructor wait for a line being handed over, so they must not be called while holding what
// `OnLine` takes.
class CallWordsFollower {
public:
    using OnLine = std::function<void(const std::string& native, const std::string& line)>;

    // The longest transcript line handed over; longer ones (tool results, prompt snapshots) are
    // passed over, and the words are never among them.
    static constexpr std::size_t lineLimit = 1U << 20;

    explicit CallWordsFollower(std::shared_ptr<Clock> clock = Clock::system());
    CallWordsFollower(const CallWordsFollower&) = delete;
    CallWordsFollower& operator=(const CallWordsFollower&) = delete;
    ~CallWordsFollower();

    // Where following begins so that no line finished after this call is missed: just past the
    // last line feed of the file as it is now; 0 for a file that is missing or cannot be read.
    // Nothing when what stands at the path is no regular file (a named pipe, a folder, a device):
    // it is never opened for reading, and said once in the log for as long as it stands there.
    std::optional<std::uint64_t> resumePoint(const std::string& path);

    // Follows `path` for the session from `offset` on, unless the session is followed already.
    void follow(const std::string& native, const std::string& path, std::uint64_t offset, OnLine onLine);
    // Ends the session's following; nothing when it is not followed.
    void stop(const std::string& native);
    void stopAll();
    bool follows(const std::string& native) const;

private:
    struct Following;

    const std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Following>> followed_;
    // The paths whose entry was said to be no regular file, until a file stands there again.
    std::set<std::string> saidUnusable_;
};

}  // namespace glim::claude
