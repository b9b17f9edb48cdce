/*
 * Runs one reader thread that blocks in poll on the inotify descriptor and the stop waker, parses
 * what the kernel delivers and hands it to the subscribed queues. subscribers_ maps a watch
 * descriptor to its queues and is used by that thread as well as by callers of subscribe() and
 * unsubscribe(), so mutex_ guards it. Events pass from readAvailable() through dispatch() and
 * translate() to push(). A failure on the reader marks the instance as failed, after which
 * subscribe() refuses and shared() builds another.
 */
#include "GlimSystem/Events/InotifyInstance.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Net/PollWait.hpp"

#include <sys/inotify.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace glim::sys {

namespace {

// One mask for every watch: watchers of one inode share a watch descriptor, and adding it again
// with the same mask leaves it as it was.
constexpr std::uint32_t watchMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_CREATE |
                                    IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// Several bits may be set in one mask, and each match adds an event in table order. Bits without
// an entry, such as IN_IGNORED, add nothing, so the result can be empty.
std::vector<FileEvent> translate(std::uint32_t mask, const std::string& name) {
    using Kind = FileEvent::Kind;
    static constexpr std::pair<std::uint32_t, Kind> kinds[] = {
        {IN_MODIFY, Kind::modified},     {IN_ATTRIB, Kind::attributesChanged}, {IN_CREATE, Kind::created},
        {IN_DELETE, Kind::deleted},      {IN_MOVED_FROM, Kind::movedOut},      {IN_MOVED_TO, Kind::movedIn},
        {IN_DELETE_SELF, Kind::deleted}, {IN_MOVE_SELF, Kind::moved},          {IN_UNMOUNT, Kind::lost},
    };
    std::vector<FileEvent> events;
    for (const auto& [bit, kind] : kinds)
        if (mask & bit) events.push_back({kind, kind == Kind::lost ? std::string() : name});
    return events;
}

}  // namespace

std::shared_ptr<InotifyInstance> InotifyInstance::shared() {
    static std::mutex mutex;
    // Weak, so that this static does not keep the reader thread running once the last watcher is
    // gone.
    static std::weak_ptr<InotifyInstance> current;
    std::lock_guard lock(mutex);
    if (auto instance = current.lock(); instance && !instance->failed_) return instance;
    FileDescriptor inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!inotify.isOpen()) throwErrno("inotify_init1");
    std::shared_ptr<InotifyInstance> instance(new InotifyInstance(std::move(inotify), Waker::create()));
    current = instance;
    return instance;
}

InotifyInstance::InotifyInstance(FileDescriptor inotify, Waker stop)
    : inotify_(std::move(inotify)), stop_(std::move(stop)) {
    // Started in the body, when the members run() uses are already built.
    reader_ = std::thread([this] { run(); });
}

InotifyInstance::~InotifyInstance() {
    // The reader polls without a timeout, so join() could wait forever without this wake.
    stop_.wake();
    reader_.join();
}

std::optional<int> InotifyInstance::subscribe(const std::string& path, bool directoryOnly,
                                              std::shared_ptr<FileEventQueue> queue) {
    if (failed_) return std::nullopt;
    // Adding and registering under one lock keeps a concurrent last unsubscribe from removing
    // the watch descriptor this call was just handed.
    std::lock_guard lock(mutex_);
    const int watch =
        ::inotify_add_watch(inotify_.get(), path.c_str(), watchMask | (directoryOnly ? IN_ONLYDIR : 0));
    if (watch < 0) return std::nullopt;
    subscribers_[watch].push_back(std::move(queue));
    return watch;
}

void InotifyInstance::unsubscribe(int watch, const FileEventQueue* queue) {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(watch);
    if (found == subscribers_.end()) return;
    auto& queues = found->second;
    std::erase_if(queues, [queue](const auto& candidate) { return candidate.get() == queue; });
    // Other watchers of the same inode may share this descriptor, so the kernel watch goes only
    // with its last queue.
    if (!queues.empty()) return;
    subscribers_.erase(found);
    // EINVAL here means the kernel already dropped the watch (its inode is gone).
    ::inotify_rm_watch(inotify_.get(), watch);
}

void InotifyInstance::run() {
    // An error ends the reader: watchers get `lost` and carry on with their timers, and the next
    // shared() starts a fresh instance.
    try {
        while (pollWait(inotify_.get(), PollInterest::readable, waitForever, &stop_) != PollOutcome::woken)
            readAvailable();
    } catch (const std::exception&) {
        // Set before the broadcast, so that a watcher woken by `lost` already gets a new instance
        // from shared().
        failed_ = true;
        broadcastLost();
    }
}

void InotifyInstance::readAvailable() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(inotify_.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            throwErrno("read", "inotify");
        }
        std::size_t offset = 0;
        const auto size = static_cast<std::size_t>(got);
        while (offset + sizeof(inotify_event) <= size) {
            inotify_event header;
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            const char* name = buffer.data() + offset + sizeof header;
            // A record is the header plus len bytes of name, padded with zeros. With a 16-byte
            // header and len 16, the name `a.txt` is cut to five characters by strnlen and the
            // next record starts 32 bytes on. With len 0 the name is empty, meaning the watched
            // object itself.
            const std::size_t nameBytes = std::min<std::size_t>(header.len, size - offset - sizeof header);
            dispatch(header.wd, header.mask, std::string(name, ::strnlen(name, nameBytes)));
            offset += sizeof header + header.len;
        }
    }
}

void InotifyInstance::dispatch(int watch, std::uint32_t mask, std::string name) {
    // An overflow belongs to no single watch, so all subscribers are told.
    if (mask & IN_Q_OVERFLOW) {
        broadcastLost();
        return;
    }
    // Copied under the lock and pushed to after it is released; the shared_ptr copies keep the
    // queues alive if a watcher unsubscribes meanwhile.
    std::vector<std::shared_ptr<FileEventQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        const auto found = subscribers_.find(watch);
        if (found == subscribers_.end()) return;
        queues = found->second;
        // The kernel dropped the watch; a delete-self or unmount event came before this.
        if (mask & IN_IGNORED) subscribers_.erase(found);
    }
    const std::vector<FileEvent> events = translate(mask, name);
    if (events.empty()) return;
    for (const auto& queue : queues) queue->push(events);
}

void InotifyInstance::broadcastLost() {
    std::vector<std::shared_ptr<FileEventQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [watch, subscribed] : subscribers_)
            queues.insert(queues.end(), subscribed.begin(), subscribed.end());
    }
    const std::vector<FileEvent> lost{{FileEvent::Kind::lost, {}}};
    for (const auto& queue : queues) queue->push(lost);
}

}  // namespace glim::sys
