#pragma once

#include "GlimSystem/Events/FileEvent.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <cstddef>
#include <mutex>
#include <vector>

namespace glim::sys {

// Events handed from the inotify reader thread to one watcher. Its descriptor is readable while
// events may be pending.
class FileEventQueue {
public:
    // Past this many pending events the queue keeps a single `lost` instead.
    static constexpr std::size_t capacity = 1024;

    FileEventQueue() : signal_(Waker::create()) {}

    // A repeat of the last pending event is coalesced into it.
    void push(const std::vector<FileEvent>& events);
    // Everything pending, oldest first; empty when another take got there first.
    std::vector<FileEvent> take();

    int fd() const { return signal_.fd(); }

private:
    std::mutex mutex_;
    std::vector<FileEvent> pending_;
    bool overflowed_ = false;
    Waker signal_;
};

}  // namespace glim::sys
