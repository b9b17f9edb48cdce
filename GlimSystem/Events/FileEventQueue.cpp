/*
 * Keeps one watcher's pending events under a mutex and pairs them with a waker, storing before it
 * signals so that a woken reader finds them.
 */
#include "GlimSystem/Events/FileEventQueue.hpp"

#include <utility>

namespace glim::sys {

void FileEventQueue::push(const std::vector<FileEvent>& events) {
    {
        std::lock_guard lock(mutex_);
        if (overflowed_) return;
        for (const FileEvent& event : events) {
            if (!pending_.empty() && pending_.back() == event) continue;
            // With 1024 already pending, one more differing event replaces them all by `lost`;
            // later pushes return early until take() resets the flag.
            if (pending_.size() >= capacity) {
                pending_.assign(1, FileEvent{FileEvent::Kind::lost, {}});
                overflowed_ = true;
                break;
            }
            pending_.push_back(event);
        }
    }
    signal_.wake();
}

std::vector<FileEvent> FileEventQueue::take() {
    // Drained before taking: an event pushed in between stays signalled for the next wait.
    signal_.drain();
    std::lock_guard lock(mutex_);
    overflowed_ = false;
    return std::exchange(pending_, {});
}

}  // namespace glim::sys
