#include "GlimAdapterClaudeCode/Files/CallWordsFollower.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimSystem/Concurrency/Task.hpp"

namespace glim::claude {
namespace {

constexpr std::uint64_t backChunk = 32'768;
// A last line longer than this is rare; following then starts at the end and misses only it.
constexpr std::uint64_t backBudget = 262'144;

}  // namespace

struct CallWordsFollower::Following {
    std::shared_ptr<JSONLTailer> tailer;
    std::optional<Task> reader;

    ~Following() {
        tailer->stop();
        reader.reset();
    }
};

CallWordsFollower::CallWordsFollower(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

CallWordsFollower::~CallWordsFollower() {
    stopAll();
}

std::uint64_t CallWordsFollower::resumePoint(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    const std::streamoff end = file.tellg();
    if (end <= 0) return 0;
    const auto size = static_cast<std::uint64_t>(end);
    std::vector<char> chunk;
    for (std::uint64_t top = size; top > 0 && size - top < backBudget;) {
        const std::uint64_t length = std::min(backChunk, top);
        chunk.resize(length);
        file.seekg(static_cast<std::streamoff>(top - length));
        if (!file.read(chunk.data(), static_cast<std::streamsize>(length))) return size;
        const auto feed = std::find(chunk.rbegin(), chunk.rend(), '\n');
        if (feed != chunk.rend()) return top - static_cast<std::uint64_t>(feed - chunk.rbegin());
        top -= length;
        if (top == 0) return 0;
    }
    return size;
}

void CallWordsFollower::follow(const std::string& native, const std::string& path, std::uint64_t offset,
                               OnLine onLine) {
    std::lock_guard lock(mutex_);
    if (followed_.contains(native)) return;
    auto following = std::make_unique<Following>();
    following->tailer = std::make_shared<JSONLTailer>(path, JSONLTailer::Offset{offset},
                                                      JSONLTailer::Decoding::lossy, lineLimit, clock_);
    auto lines = std::make_shared<AsyncStream<std::string>::Stream>(following->tailer->lines());
    following->reader.emplace([lines, native, onLine = std::move(onLine)](std::stop_token stop) {
        while (std::optional<std::string> line = lines->next(stop)) onLine(native, *line);
    });
    followed_.emplace(native, std::move(following));
}

void CallWordsFollower::stop(const std::string& native) {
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
    std::map<std::string, std::unique_ptr<Following>> ended;
    std::lock_guard lock(mutex_);
    ended.swap(followed_);
}

bool CallWordsFollower::follows(const std::string& native) const {
    std::lock_guard lock(mutex_);
    return followed_.contains(native);
}

}  // namespace glim::claude
