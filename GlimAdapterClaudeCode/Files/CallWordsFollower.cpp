/*
 * Finds where a transcript's unfinished last line begins, then tails the file from there on a
 * thread for each session. A caller takes the offset from resumePoint first and passes it to
 * follow, so lines written between the two calls are still read. One mutex guards the table of
 * followed sessions and the set of paths already reported, and threads are ended only after it is
 * released.
 */
#include "GlimAdapterClaudeCode/Files/CallWordsFollower.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::claude {
namespace {

constexpr std::uint64_t backChunk = 32'768;
// A last line longer than this is rare; following then starts at the end and misses only it.
constexpr std::uint64_t backBudget = 262'144;

}  // namespace

// One followed session: the tailer and the thread that reads its lines. Destroying it ends both.
struct CallWordsFollower::Following {
    std::shared_ptr<JSONLTailer> tailer;
    std::optional<Task> reader;

    ~Following() {
        // The tailer stops first, which ends the line stream, so that the thread being waited for
        // next is not left waiting for another line.
        tailer->stop();
        reader.reset();
    }
};

CallWordsFollower::CallWordsFollower(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

CallWordsFollower::~CallWordsFollower() {
    stopAll();
}

std::optional<std::uint64_t> CallWordsFollower::resumePoint(const std::string& path) {
    // Opened without waiting for a writer: a named pipe there would hold the adapter's one intake
    // thread for ever.
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    std::optional<std::string> problem;
    if (!file) problem = sys::entryProblem(path, sys::EntryUse::regularFile);
    bool said = false;
    {
        std::lock_guard lock(mutex_);
        // Insertion succeeds only the first time, so a standing problem is logged once. Erasing
        // the path below lets a later problem there be logged anew.
        if (problem)
            said = !saidUnusable_.insert(path).second;
        else
            saidUnusable_.erase(path);
    }
    if (problem) {
        static const sys::Log log("claude-code");
        if (!said) log.warning("{}; the agent's words are read from it once a file stands there", *problem);
        return std::nullopt;
    }
    // Nothing stands there yet or it cannot be opened: from 0, whatever is written later is read
    // whole.
    if (!file) return 0;
    const std::uint64_t size = file->stamp().size;
    // Reads backwards, at most eight chunks of 32,768 bytes. With 100,000 bytes and the last line
    // feed at 99,499, the first chunk starts at 67,232, finds the feed at 32,267 and gives 99,500.
    // An empty file skips the loop and gives 0.
    for (std::uint64_t top = size; top > 0 && size - top < backBudget;) {
        const std::uint64_t length = std::min(backChunk, top);
        const std::optional<std::string> chunk = file->readAt(top - length, static_cast<std::size_t>(length));
        // A failed or short read, as when the file shrinks meanwhile, settles for the end as first
        // measured.
        if (!chunk || chunk->size() != length) return size;
        const std::size_t feed = chunk->rfind('\n');
        if (feed != std::string::npos) return top - length + feed + 1;
        top -= length;
        // The whole file is one unfinished line, which begins at 0.
        if (top == 0) return 0;
    }
    return size;
}

void CallWordsFollower::follow(const std::string& native, const std::string& path, std::uint64_t offset,
                               OnLine onLine) {
    std::lock_guard lock(mutex_);
    // A second call for a followed session changes nothing: its offset and callback are dropped.
    if (followed_.contains(native)) return;
    auto following = std::make_unique<Following>();
    following->tailer = std::make_shared<JSONLTailer>(path, JSONLTailer::Offset{offset},
                                                      JSONLTailer::Decoding::lossy, lineLimit, clock_);
    auto lines = std::make_shared<AsyncStream<std::string>::Stream>(following->tailer->lines());
    // The closure owns the stream, the identifier and the callback, so the thread needs nothing
    // from the table.
    following->reader.emplace([lines, native, onLine = std::move(onLine)](std::stop_token stop) {
        while (std::optional<std::string> line = lines->next(stop)) onLine(native, *line);
    });
    followed_.emplace(native, std::move(following));
}

void CallWordsFollower::stop(const std::string& native) {
    // Declared outside the locked block, so the wait for the thread comes after the mutex is
    // released; a callback that asks follows() could otherwise deadlock.
    std::unique_ptr<Following> ended;
    {
        std::lock_guard lock(mutex_);
        const auto found = followed_.find(native);
        if (found == followed_.end()) return;
        ended = std::move(found->second);
        followed_.erase(found);
    }
}

void CallWordsFollower::stopAll() {
    // Declared before the lock and so destroyed after it: the threads are waited for with the
    // mutex free.
    std::map<std::string, std::unique_ptr<Following>> ended;
    std::lock_guard lock(mutex_);
    ended.swap(followed_);
}

bool CallWordsFollower::follows(const std::string& native) const {
    std::lock_guard lock(mutex_);
    return followed_.contains(native);
}

}  // namespace glim::claude
