/*
 * Covers a tree with one directory watch per folder, since a directory watch reports only direct
 * children. refresh() compares the folders on disk with the map of watches and changes just the
 * difference; waitForChange() then polls all their descriptors together with a waker that the stop
 * token fires. Waiting adds no watches, so new folders need a refresh() between waits.
 */
#include "GlimSystem/Events/FolderTreeEvents.hpp"

#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <poll.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace glim::sys {
namespace {

namespace fs = std::filesystem;

// The root and every folder below it, links not followed; nullopt when the root is no folder. A
// folder that cannot be listed is still named, so that its watch decides.
std::optional<std::set<std::string>> foldersBelow(const std::string& root) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error))) return std::nullopt;
    std::set<std::string> folders{root};
    fs::recursive_directory_iterator entries(root, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
        if (entries->is_directory(error) && !entries->is_symlink(error))
            folders.insert(entries->path().string());
    }
    return folders;
}

}  // namespace

std::optional<FolderTreeEvents> FolderTreeEvents::watch(std::string root) {
    FolderTreeEvents tree(std::move(root));
    if (!tree.refresh()) return std::nullopt;
    return tree;
}

bool FolderTreeEvents::refresh() {
    const std::optional<std::set<std::string>> folders = foldersBelow(root_);
    if (!folders) return false;
    std::erase_if(watches_, [&folders](const auto& watched) { return !folders->contains(watched.first); });
    for (const std::string& folder : *folders) {
        if (watches_.contains(folder)) continue;
        std::optional<FileEvents> events = FileEvents::watchDirectory(folder);
        // Watches made earlier in this loop stay in the map when one folder fails.
        if (!events) return false;
        watches_.emplace(folder, std::move(*events));
    }
    return true;
}

bool FolderTreeEvents::waitForChange(std::stop_token stop) {
    const Waker waker = Waker::create();
    const std::stop_callback wakeOnStop(stop, [&waker] { waker.wake(); });
    std::vector<FileEvents*> watched;
    // Slot 0 is the stop waker, so watched[i] belongs to fds[i + 1].
    std::vector<pollfd> fds{{.fd = waker.fd(), .events = POLLIN, .revents = 0}};
    for (auto& [folder, events] : watches_) {
        watched.push_back(&events);
        fds.push_back({.fd = events.fd(), .events = POLLIN, .revents = 0});
    }
    for (;;) {
        if (stop.stop_requested()) return false;
        pollDescriptors(fds, -1);
        bool changed = false;
        for (std::size_t index = 0; index < watched.size(); ++index) {
            if ((fds[index + 1].revents & POLLIN) == 0) continue;
            // The wait stands left of ||, so every readable queue is emptied even once changed is
            // true; the events themselves are dropped, since only the fact of a change counts.
            changed = !watched[index]->waitForEvents(std::chrono::milliseconds(0)).empty() || changed;
        }
        // A stop that arrives together with a change wins.
        if (stop.stop_requested()) return false;
        if (changed) return true;
    }
}

}  // namespace glim::sys
