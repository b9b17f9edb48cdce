#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Events/FileEventQueue.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace glim::sys {

// The process's one inotify instance (the per-user limit on instances is small; watches are
// plentiful). A reader thread it owns routes each event to the queues subscribed to its watch.
// Watchers hold it by shared_ptr; the last one to let go stops and joins the thread. The reader
// holds no reference to the instance, so that never happens on the reader itself.
class InotifyInstance {
public:
    // The live instance, or a new one. Throws SystemError (inotify_init1: EMFILE at the instance
    // limit) or std::system_error (no thread).
    static std::shared_ptr<InotifyInstance> shared();

    ~InotifyInstance();
    InotifyInstance(const InotifyInstance&) = delete;
    InotifyInstance& operator=(const InotifyInstance&) = delete;

    // Watches what path names (following symlinks, so /proc/self/fd/N reaches the open file's
    // inode). Watchers of one inode share its watch descriptor. Returns the watch descriptor, or
    // nullopt when inotify_add_watch refused (ENOSPC at the watch limit, ENOENT, EACCES, ENOTDIR
    // for directoryOnly, or a filesystem without inotify) or the reader thread has failed.
    std::optional<int> subscribe(const std::string& path, bool directoryOnly,
                                 std::shared_ptr<FileEventQueue> queue);
    void unsubscribe(int watch, const FileEventQueue* queue);

private:
    InotifyInstance(FileDescriptor inotify, Waker stop);

    void run();
    void readAvailable();
    void dispatch(int watch, std::uint32_t mask, std::string name);
    void broadcastLost();

    FileDescriptor inotify_;
    Waker stop_;
    std::atomic<bool> failed_ = false;
    std::mutex mutex_;
    std::unordered_map<int, std::vector<std::shared_ptr<FileEventQueue>>> subscribers_;
    std::thread reader_;
};

}  // namespace glim::sys
