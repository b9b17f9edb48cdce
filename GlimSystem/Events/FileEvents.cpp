/*
 * Ties one inotify subscription to the queue it feeds and turns what arrives there into the events
 * a caller sees. Both factories go through watch(), which reports failures as nullopt.
 * waitForEvents() takes from the queue, lets withDeletion() add or drop deletions, and polls only
 * when nothing is left to return. The instance, the queue and the watch descriptor belong
 * together: release() needs all three to unsubscribe, and a move hands them over as a set.
 */
#include "GlimSystem/Events/FileEvents.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Events/FileEventQueue.hpp"
#include "GlimSystem/Events/InotifyInstance.hpp"
#include "GlimSystem/Net/PollWait.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#include <fmt/format.h>

namespace glim::sys {

FileEvents::FileEvents(std::shared_ptr<InotifyInstance> instance, std::shared_ptr<FileEventQueue> queue,
                       int watch, FileDescriptor watched)
    : instance_(std::move(instance)), queue_(std::move(queue)), watch_(watch), watched_(std::move(watched)) {}

// The source's instance_ becomes null here, which makes release() in its destructor skip the
// unsubscribe.
FileEvents::FileEvents(FileEvents&& other) noexcept
    : instance_(std::move(other.instance_)),
      queue_(std::move(other.queue_)),
      watch_(other.watch_),
      watched_(std::move(other.watched_)),
      deletionReported_(other.deletionReported_) {}

FileEvents& FileEvents::operator=(FileEvents&& other) noexcept {
    if (this == &other) return *this;
    // Gives up the old subscription first, while queue_ and watch_ still identify it.
    release();
    instance_ = std::move(other.instance_);
    queue_ = std::move(other.queue_);
    watch_ = other.watch_;
    watched_ = std::move(other.watched_);
    deletionReported_ = other.deletionReported_;
    return *this;
}

FileEvents::~FileEvents() {
    release();
}

void FileEvents::release() {
    if (instance_) instance_->unsubscribe(watch_, queue_.get());
    // Dropping the last reference runs the instance's destructor, which joins the reader thread,
    // so this can block.
    instance_.reset();
    queue_.reset();
}

std::optional<FileEvents> FileEvents::watchDescriptor(int fd) {
    FileDescriptor watched(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!watched.isOpen()) return std::nullopt;
    std::string path = fmt::format("/proc/self/fd/{}", watched.get());
    return watch(std::move(path), false, std::move(watched));
}

std::optional<FileEvents> FileEvents::watchDirectory(std::string_view path) {
    return watch(std::string(path), true, FileDescriptor());
}

std::optional<FileEvents> FileEvents::watch(std::string path, bool directoryOnly, FileDescriptor watched) {
    try {
        auto instance = InotifyInstance::shared();
        auto queue = std::make_shared<FileEventQueue>();
        const std::optional<int> watch = instance->subscribe(path, directoryOnly, queue);
        if (!watch) return std::nullopt;
        return FileEvents(std::move(instance), std::move(queue), *watch, std::move(watched));
    } catch (const Error&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::vector<FileEvent> FileEvents::waitForEvents(std::chrono::milliseconds timeout, const Waker* waker) {
    const Deadline deadline(timeout);
    for (;;) {
        // Looks before polling, so events already queued are returned even with a zero timeout. A
        // readable descriptor may still yield nothing, for instance when withDeletion() drops a
        // repeated deletion; the loop then polls again for what remains of the same deadline.
        std::vector<FileEvent> events = withDeletion(queue_->take());
        if (!events.empty()) return events;
        switch (pollWait(queue_->fd(), PollInterest::readable, deadline.remaining(), waker)) {
            case PollOutcome::timedOut:
            case PollOutcome::woken:
                return {};
            case PollOutcome::ready:
            case PollOutcome::hangUp:
                break;
        }
    }
}

std::vector<FileEvent> FileEvents::withDeletion(std::vector<FileEvent> events) {
    // An unlinked file that is still open (we hold it) never gets IN_DELETE_SELF; its link count
    // dropping shows up as an attribute change instead.
    std::vector<FileEvent> result;
    result.reserve(events.size());
    for (FileEvent& event : events) {
        const bool self = event.name.empty();
        if (self && event.kind == FileEvent::Kind::deleted) {
            if (deletionReported_) continue;
            deletionReported_ = true;
        }
        const bool checkLinks = self && event.kind == FileEvent::Kind::attributesChanged && watched_.isOpen();
        result.push_back(std::move(event));
        if (!checkLinks || deletionReported_) continue;
        struct stat status {};
        // Removing a file's only name brings its link count to 0, so the caller gets
        // attributesChanged and then deleted. With two hard links, removing one leaves a count of
        // 1, and the attribute change is passed on alone.
        if (::fstat(watched_.get(), &status) == 0 && status.st_nlink == 0) {
            deletionReported_ = true;
            result.push_back({FileEvent::Kind::deleted, {}});
        }
    }
    return result;
}

int FileEvents::fd() const {
    return queue_->fd();
}

}  // namespace glim::sys
