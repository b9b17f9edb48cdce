#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Events/FileEvent.hpp"
#include "GlimSystem/Net/Deadline.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace glim::sys {

class FileEventQueue;
class InotifyInstance;

// Change notifications for one open file or one directory, through the process's shared inotify
// instance. Events are a hint to look again, not a record: repeats may be coalesced, and `lost`
// means some were dropped.
//
// The factories return nullopt when the watch cannot be made: the inotify instance or watch
// limit is reached (EMFILE, ENOSPC), the path is missing or unreadable, the filesystem has no
// inotify support, or the system is out of descriptors or threads. Callers then carry on with
// their timers alone; nothing about a missing watch is an error to the user.
class FileEvents {
public:
    // Watches the file open on fd, through /proc/self/fd/N: the watch stays on the inode when its
    // path is renamed. A duplicate of fd is kept, so the caller may close its own; an unlink of
    // the file is reported as `deleted` although the inode lives on while open.
    static std::optional<FileEvents> watchDescriptor(int fd);
    // Watches a directory by path, reporting its children by name.
    static std::optional<FileEvents> watchDirectory(std::string_view path);

    FileEvents(FileEvents&& other) noexcept;
    FileEvents& operator=(FileEvents&& other) noexcept;
    ~FileEvents();

    // The events since the last call, oldest first; empty when the timeout (waitForever allowed)
    // passes or the waker fires first.
    std::vector<FileEvent> waitForEvents(std::chrono::milliseconds timeout, const Waker* waker = nullptr);

    // Readable while events may be pending; for poll sets (then call waitForEvents with 0 ms).
    int fd() const;

private:
    FileEvents(std::shared_ptr<InotifyInstance> instance, std::shared_ptr<FileEventQueue> queue, int watch,
               FileDescriptor watched);

    static std::optional<FileEvents> watch(std::string path, bool directoryOnly, FileDescriptor watched);
    std::vector<FileEvent> withDeletion(std::vector<FileEvent> events);
    void release();

    std::shared_ptr<InotifyInstance> instance_;
    std::shared_ptr<FileEventQueue> queue_;
    int watch_ = -1;
    // The watched file, for descriptor watches: its link count tells an unlink apart.
    FileDescriptor watched_;
    bool deletionReported_ = false;
};

}  // namespace glim::sys
